#include <gtest/gtest.h>

#include <string>

#include "audio/icecasttarget.h"

namespace {

TEST(IcecastTarget, AddressesAndTheirParts)
{
  const struct {
    const char* url;
    bool valid;
    const char* host;
    const char* mount;
    const char* authorization;  // base64 of "user:password"
  } cases[] = {
      {"http://source:hackme@radio.example:8001/live.mp3", true, "radio.example:8001", "/live.mp3",
       "c291cmNlOmhhY2ttZQ=="},
      {"http://source:p@ss@10.0.0.2/a", true, "10.0.0.2:8000", "/a", "c291cmNlOnBAc3M="},  // '@' in a password
      {"http://dj@host:9000/m", true, "host:9000", "/m", "ZGo6"},                          // no password
      {"http://host/stream", true, "host:8000", "/stream", "c291cmNlOg=="},                // no credentials
      {"http://source:x@host:8000", false, "", "", ""},                                    // no mount
      {"http://source:x@host:8000/", false, "", "", ""},
      {"http://source:x@:8000/m", false, "", "", ""},  // no host
      {"", false, "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    LIcecastTarget target;
    ASSERT_EQ(target.Parse(c.url), c.valid);
    EXPECT_STREQ(target.host, c.host);
    EXPECT_STREQ(target.mount, c.valid ? c.mount : "");
    EXPECT_STREQ(target.authorization, c.authorization);
    if (c.valid) {
      EXPECT_EQ(std::string(target.shown), std::string(c.host) + c.mount) << "never the password";
    }
  }
}

}  // namespace
