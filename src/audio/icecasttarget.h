#pragma once
// Where a live input is published: an Icecast 2 server's address, mount
// and source credentials, from "http://user:password@host:port/mount"
// (user "source" when the URL names none, port 8000 when it has none).
#include "base/stringtools.h"

struct LIcecastTarget {
  // False when the text is not such a URL (no host or no mount).
  bool Parse(const char* url);

  char host[kPathSize] = "";   // "host:port"
  char mount[kPathSize] = "";  // begins with '/'
  // "Basic " credentials: base64 of "user:password".
  char authorization[kPathSize] = "";
  // "host:port/mount" for the log: the URL without its password.
  char shown[kPathSize] = "";

private:
  bool Split(const char* url);
};

// Icecast's listening port by default.
inline constexpr unsigned short kIcecastDefaultPort = 8000;
