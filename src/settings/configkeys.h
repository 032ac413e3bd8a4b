#pragma once

// The one list of every configuration value: store, section, key, type and
// the default every reader passes.  No other file writes a default.  Values
// are read and written through the typed accessors of settings.h:
//   int port = LSettingGet(VLKeys::WebServerPort);
//   LSettingSet(VLKeys::DialUpKBPS, 32);

enum class LSettingStore { Shared, User };

struct LSettingKeyInt {
  LSettingStore store;
  const char* section;
  const char* key;
  int def;
};

struct LSettingKeyBool {
  LSettingStore store;
  const char* section;
  const char* key;
  bool def;
};

struct LSettingKeyString {
  LSettingStore store;
  const char* section;
  const char* key;
  const char* def;
};

// Keys numbered per live source ("Name%d", n from 1).
struct LSettingKeyStringIndexed {
  LSettingStore store;
  const char* section;
  const char* keyFormat;
  const char* def;
};

// Integer keys numbered per live source ("Publish%dKBPS", n from 1).
struct LSettingKeyIntIndexed {
  LSettingStore store;
  const char* section;
  const char* keyFormat;
  int def;
};

// A live source's capture device: the prefix "Device%d" (n from 1) to which
// the device accessors append "Device" and "Channel".
struct LSettingKeyDevice {
  LSettingStore store;
  const char* section;
  const char* prefixFormat;
  const char* defDevice;
  int defChannel;
};

namespace VLKeys {
constexpr LSettingStore S = LSettingStore::Shared;
constexpr LSettingStore U = LSettingStore::User;

// Shared store: /opt/ostrel/velorin/etc
inline constexpr LSettingKeyInt DialUpKBPS{S, "Settings", "DialUpKBPS", 24};
inline constexpr LSettingKeyInt BroadBandKBPS{S, "Settings", "BroadBandKBPS", 56};
inline constexpr LSettingKeyBool Installed{S, "Settings", "Installed", false};
inline constexpr LSettingKeyBool AutoRun{S, "Settings", "AutoRun", true};
inline constexpr LSettingKeyInt TrayID{S, "Settings", "TrayID", 0};
inline constexpr LSettingKeyBool CustomASXBanner{S, "Settings", "CustomASXBanner", false};
inline constexpr LSettingKeyString CustomASXBannerPath{S, "Settings", "CustomASXBannerPath", ""};
// The playlist reads an empty default; the settings page shows the maker's
// site address when the key is missing.
inline constexpr LSettingKeyString CustomASXBannerURL{S, "Settings", "CustomASXBannerURL", ""};
inline constexpr LSettingKeyString CustomASXBannerURLPage{S, "Settings", "CustomASXBannerURL",
                                                          "http://www.ostrel.com/velorin/"};
inline constexpr LSettingKeyString LastPath{S, "Settings", "LastPath", ""};

inline constexpr LSettingKeyInt LiveSources{S, "Live", "Sources", 1};
inline constexpr LSettingKeyStringIndexed LiveName{S, "Live", "Name%d", ""};
// An Icecast server the input is also sent to, as a source:
// "http://source:password@host:port/mount"; empty: none.
inline constexpr LSettingKeyStringIndexed LivePublishURL{S, "Live", "Publish%dURL", ""};
// The rate sent there; 0 (or any rate from the broadband rate up): broadband.
inline constexpr LSettingKeyIntIndexed LivePublishKBPS{S, "Live", "Publish%dKBPS", 0};
inline constexpr LSettingKeyDevice LiveDevice{S, "Live", "Device%d", "default", 0};

inline constexpr LSettingKeyInt WebServerPort{S, "WebServer", "Port", 0};
// Connections still waiting for their request; past this the oldest is cut.
inline constexpr LSettingKeyInt WebServerMaxWaiting{S, "WebServer", "MaxWaiting", 4000};
// Time for a request line and its headers together, in milliseconds.
inline constexpr LSettingKeyInt WebServerRequestHeadMs{S, "WebServer", "RequestHeadMs", 20000};
inline constexpr LSettingKeyBool WebAccessHostKnown{S, "WebAccess", "HostKnown", false};
inline constexpr LSettingKeyString WebAccessHost{S, "WebAccess", "Host", ""};
inline constexpr LSettingKeyInt WebAccessFirstDisplay{S, "WebAccess", "FirstDisplay", 0};
inline constexpr LSettingKeyInt WebAccessServerPort{S, "WebAccess", "ServerPort", 85};
inline constexpr LSettingKeyInt WebAccessPreviousServerPort{S, "WebAccess", "PreviousServerPort", 0};
// The listener figures (/status.json, /metrics) are shown to every client,
// not only to the server's own machine.
inline constexpr LSettingKeyBool WebAccessPublicStatus{S, "WebAccess", "PublicStatus", false};

inline constexpr LSettingKeyBool ServiceEnabled{S, "Service", "Enabled", false};
// Where install and uninstall reports are posted (an http:// URL).  Set
// only by the administrator; empty means no report leaves the machine.
inline constexpr LSettingKeyString ReportAddress{S, "Reports", "Address", ""};
// Written only (number of the last crash signal caught in the service).
inline constexpr LSettingKeyInt ErrorsException{S, "Errors", "Exception", 0};

inline constexpr LSettingKeyInt RawSampleRate{S, "RawAudio", "SampleRate", 44100};
inline constexpr LSettingKeyInt RawChannels{S, "RawAudio", "Channels", 1};
inline constexpr LSettingKeyInt RawCodec{S, "RawAudio", "Codec", 3};
inline constexpr LSettingKeyInt VoxSampleRate{S, "VoxAudio", "SampleRate", 8000};
inline constexpr LSettingKeyInt VoxChannels{S, "VoxAudio", "Channels", 1};
inline constexpr LSettingKeyInt VoxCodec{S, "VoxAudio", "Codec", 0};

// User store: $HOME/.ostrel/velorin
inline constexpr LSettingKeyBool UserAutoRun{U, "Settings", "AutoRun", false};
inline constexpr LSettingKeyInt UserRunMode{U, "Settings", "RunMode", 0};
// The recordings page and the multi-file chooser read the same key with
// different defaults.
inline constexpr LSettingKeyString UserMultiple{U, "Settings", "Multiple", "/media"};
inline constexpr LSettingKeyString UserMultipleChooser{U, "Settings", "Multiple", "file:/media"};
inline constexpr LSettingKeyBool MainWindowMaximized{U, "MainWindow", "Maximized", false};
inline constexpr LSettingKeyInt MainWindowX{U, "MainWindow", "X", 160};
inline constexpr LSettingKeyInt MainWindowY{U, "MainWindow", "Y", 80};
inline constexpr LSettingKeyInt MainWindowWidth{U, "MainWindow", "Width", 300};
inline constexpr LSettingKeyInt MainWindowHeight{U, "MainWindow", "Height", 250};
}  // namespace VLKeys
