// The settings sheet: General and Other pages, start modes (in private
// system folders without an init script), Live and Recordings pages.
#include "audio/mp3check.h"
#include "gui/driver.h"
#include "gui/livesources.h"
#include "gui/rawsettingsdlg.h"
#include "gui/setdlg.h"
#include "gui/setdlggeneral.h"
#include "gui/setdlglive.h"
#include "gui/setdlgother.h"
#include "gui/setdlgrecordings.h"
#include "gui/sourcesettingsdlg.h"
#include "settings/settings.h"
#include "sound/recordings.h"
#include "sound/soxfiles.h"

#include <algorithm>
#include <filesystem>

namespace {

namespace fs = std::filesystem;
using Rows = std::vector<std::vector<std::string>>;
using Texts = std::vector<std::string>;

constexpr const char* kTooMany =
    "You cannot add any more streaming audio sources as you have reached the maximum allowed.";
constexpr const char* kInUse = "This device is already being used. Please choose another record device.";
constexpr const char* kBadPublish = "Please enter the Icecast address as http://source:password@host:port/mount";
constexpr const char* kBadHost = "Please enter the known host or static IP";
constexpr const char* kAdminText = "To fully install or deactivate this software as a service Administrator Access is "
                                   "required. Please login or run as Administrator and try again.";

std::string Stored(const LSettingKeyString& key)
{
  char text[260];
  LSettingGet(key, text);
  return text;
}

GtkSpinButton* Port(GtkWindow* w)
{
  return GTK_SPIN_BUTTON(FindControl(w, kIdGenPort));
}

// An action on the sheet that ends with a response.
LScript::Action Then(std::function<void(GtkWindow*)> act, gint response)
{
  return [act, response](GtkWindow* w) {
    act(w);
    Respond(w, response);
    return true;
  };
}

class SettingsTest : public LGtkTest {
protected:
  // Runs the sheet with the script; whether it was confirmed.
  bool RunSheet(LScript& script)
  {
    const bool confirmed = RunSettingsDialog(nullptr);
    EXPECT_EQ(script.Pending(), "");
    return confirmed;
  }
};

// What the pages show of the stored settings, and what they write on OK.
// Port 0 means 1085 and the input stops at 64535; a stored rate that is no
// choice shows no selection and is kept rather than written as 0.
TEST_F(SettingsTest, PagesShowStoredSettingsAndWriteEditsOnOk)
{
  struct Row {
    int port;
    bool known;
    int dialUp;  // stored, with host "old.example" and broadband 128
    int shownPort;
    const char* shownRates;
    int typedPort;
    const char *typedHost, *dialUpChosen;  // null: left alone
    int portAfter;
    const char* hostAfter;
    int ratesAfter;  // dial-up * 1000 + broadband
  };
  const Row rows[] = {
      {8000, false, 16, 8000, "16 128", 8100, "  radio.example  ", "32", 8100, "radio.example", 32064},
      {0, true, 33, 1085, " 128", 65535, nullptr, nullptr, 64535, "old.example", 33128},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.port);
    LSettingSet(VLKeys::WebServerPort, r.port);
    LSettingSet(VLKeys::WebAccessHostKnown, r.known);
    LSettingSet(VLKeys::WebAccessHost, "old.example");
    LSettingSet(VLKeys::DialUpKBPS, r.dialUp);
    LSettingSet(VLKeys::BroadBandKBPS, 128);
    LScript script;
    script.On("Velorin Settings", Then(
                                      [&r](GtkWindow* w) {
                                        EXPECT_EQ(gtk_spin_button_get_value_as_int(Port(w)), r.shownPort);
                                        EXPECT_TRUE(IsChecked(w, r.known ? kIdGenHostKnown : kIdGenDirect));
                                        EXPECT_EQ(EntryText(w, kIdGenHost), "old.example");
                                        EXPECT_EQ(Sensitive(w, kIdGenHost), r.known);
                                        EXPECT_EQ(ComboText(w, kIdGenDialUp) + " " + ComboText(w, kIdGenBroadBand),
                                                  r.shownRates);
                                        gtk_spin_button_set_value(Port(w), r.typedPort);
                                        Click(w, r.known ? kIdGenDirect : kIdGenHostKnown);
                                        EXPECT_EQ(Sensitive(w, kIdGenHost), !r.known);
                                        if (r.typedHost != nullptr)
                                          SetText(w, kIdGenHost, r.typedHost);
                                        if (r.dialUpChosen != nullptr) {
                                          SetCombo(w, kIdGenDialUp, r.dialUpChosen);
                                          SetCombo(w, kIdGenBroadBand, "64");
                                        }
                                      },
                                      GTK_RESPONSE_OK));
    EXPECT_TRUE(RunSheet(script));
    EXPECT_EQ(Shown(), Texts{});
    EXPECT_EQ(LSettingGet(VLKeys::WebServerPort), r.portAfter);
    EXPECT_EQ(LSettingGet(VLKeys::WebAccessHostKnown), !r.known);
    EXPECT_EQ(Stored(VLKeys::WebAccessHost), r.hostAfter);
    EXPECT_EQ(LSettingGet(VLKeys::DialUpKBPS) * 1000 + LSettingGet(VLKeys::BroadBandKBPS), r.ratesAfter);
  }

  LSettingSet(VLKeys::CustomASXBanner, false);
  LSettingSet(VLKeys::CustomASXBannerPath, "/a/b.jpg");
  LScript script;
  script.On("Velorin Settings", Then(
                                    [](GtkWindow* w) {
                                      EXPECT_TRUE(IsChecked(w, kIdOtherDefaultBanner));
                                      EXPECT_EQ(EntryText(w, kIdOtherPath), "/a/b.jpg");
                                      EXPECT_EQ(EntryText(w, kIdOtherURL), VLKeys::CustomASXBannerURLPage.def);
                                      for (bool custom : {false, true}) {
                                        for (int id : {kIdOtherPath, kIdOtherBrowse, kIdOtherURL})
                                          EXPECT_EQ(Sensitive(w, id), custom) << id;
                                        Click(w, kIdOtherCustomBanner);
                                      }
                                      SetText(w, kIdOtherPath, " /srv/banner.jpg");
                                      SetText(w, kIdOtherURL, "  http://listen.example/  ");
                                    },
                                    GTK_RESPONSE_OK));
  EXPECT_TRUE(RunSheet(script));
  EXPECT_EQ(Shown(), Texts{});
  EXPECT_TRUE(LSettingGet(VLKeys::CustomASXBanner));
  EXPECT_EQ(Stored(VLKeys::CustomASXBannerPath), " /srv/banner.jpg");  // as entered
  EXPECT_EQ(Stored(VLKeys::CustomASXBannerURL), "http://listen.example/");
}

// A known host of only spaces is refused; nothing is written, even once cancelled.
TEST_F(SettingsTest, HostOfOnlySpacesIsRefused)
{
  LSettingSet(VLKeys::WebServerPort, 8000);
  LSettingSet(VLKeys::WebAccessHostKnown, false);
  LSettingSet(VLKeys::WebAccessHost, "old.example");
  LScript script;
  script.On("Velorin Settings", Then(
                                    [](GtkWindow* w) {
                                      gtk_spin_button_set_value(Port(w), 9000);
                                      Click(w, kIdGenHostKnown);
                                      SetText(w, kIdGenHost, "   ");
                                    },
                                    GTK_RESPONSE_OK));
  script.On("Velorin Settings", Then([&](GtkWindow*) { EXPECT_EQ(Shown(), Texts{kBadHost}); }, GTK_RESPONSE_CANCEL));
  EXPECT_FALSE(RunSheet(script));
  EXPECT_FALSE(LSettingGet(VLKeys::WebAccessHostKnown));
  EXPECT_EQ(Stored(VLKeys::WebAccessHost), "old.example");
  EXPECT_EQ(LSettingGet(VLKeys::WebServerPort), 8000);
}

TEST_F(SettingsTest, StartModeControlsApplyTheChosenMode)
{
  struct Case {
    bool run, runUser, service;  // stored before
    bool check;
    int mode;
    bool adminBox, autoRun, userAutoRun;
    int runMode;  // stored afterwards (2 before)
  };
  const Case cases[] = {
      {false, false, false, true, 0, false, true, false, 0},
      {true, false, false, true, 1, false, false, true, 1},
      // Boot start cannot be had without an init script: the page says so.
      {false, true, false, true, 4, true, false, false, 4},
      // Clearing the box stops the boot start and keeps the stored mode.
      {false, false, true, false, 1, false, false, false, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    LSettingSet(VLKeys::AutoRun, c.run);
    LSettingSet(VLKeys::UserAutoRun, c.runUser);
    LSettingSet(VLKeys::ServiceEnabled, c.service);
    LSettingSet(VLKeys::UserRunMode, 2);
    boxes_.shown.clear();
    LScript script;
    script.On("Velorin Settings",
              Then(
                  [&](GtkWindow* w) {
                    GtkComboBox* modes = GTK_COMBO_BOX(FindControl(w, kIdGenStartMode));
                    EXPECT_EQ(IsChecked(w, kIdGenRunAtStart), c.run || c.runUser || c.service);
                    EXPECT_EQ(gtk_combo_box_get_active(modes), 2);
                    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(FindControl(w, kIdGenRunAtStart)), c.check);
                    EXPECT_EQ(Sensitive(w, kIdGenStartMode), c.check);
                    gtk_combo_box_set_active(modes, c.mode);
                  },
                  GTK_RESPONSE_OK));
    EXPECT_TRUE(RunSheet(script));
    EXPECT_EQ(Shown(), c.adminBox ? Texts{kAdminText} : Texts{});
    EXPECT_EQ(LSettingGet(VLKeys::AutoRun), c.autoRun);
    EXPECT_EQ(LSettingGet(VLKeys::UserAutoRun), c.userAutoRun);
    EXPECT_EQ(LSettingGet(VLKeys::UserRunMode), c.runMode);
    EXPECT_FALSE(LSettingGet(VLKeys::ServiceEnabled));
  }
}

class LivePageTest : public SettingsTest {
protected:
  void SetUp() override
  {
    SettingsTest::SetUp();
    // Card 2 is missing: the chooser must still store the card chosen.
    TestAlsaSetCard(0, "silence", nullptr, "Line In A");
    TestAlsaSetCard(1, "silence", nullptr, "Line In B");
    TestAlsaSetCard(3, "silence", nullptr, "USB Mic");
  }

  // Inputs 1..n: "One" on card 0, one without a name on card 1, others on an absent card.
  static void StoreInputs(int count)
  {
    LLiveSetSourceCount(count);
    for (int n = 1; n <= count; ++n) {
      LSettingSet(VLKeys::LiveName, n, n == 1 ? "One" : n == 2 ? "" : "More");
      LSoundRecordDevice device;
      device.SetListNumber(n <= 2 ? n - 1 : 15);
      LLiveSetDevice(n, device);
    }
  }

  static std::string DeviceName(int number)
  {
    char name[260];
    LLiveGetDeviceName(number, name);
    return name;
  }
};

// Input 2 on input 1's card is refused, as is a bad publishing address; a
// card behind a gap in the numbers is stored by name.
TEST_F(LivePageTest, EditRefusesAnotherInputsDevice)
{
  StoreInputs(2);
  LScript script;
  script.On("Velorin Settings",
            Then(
                [](GtkWindow* w) {
                  EXPECT_EQ(ListRows(w, kIdLiveList), (Rows{{"One", "Line In A"}, {"Velorin Live 2", "Line In B"}}));
                  SelectRow(w, kIdLiveList, 1);
                  Click(w, kIdLiveEdit);
                  EXPECT_EQ(ListRows(w, kIdLiveList), (Rows{{"One", "Line In A"}, {"Hall", "USB Mic"}}));
                },
                GTK_RESPONSE_OK));
  script.On("Stream Input Settings", Then(
                                         [](GtkWindow* d) {
                                           EXPECT_EQ(EntryText(d, kIdSourceName), "Velorin Live 2");
                                           EXPECT_EQ(ComboText(d, kIdSourceDevice), "Line In B");
                                           EXPECT_EQ(EntryText(d, kIdSourcePublish), "");
                                           SetText(d, kIdSourceName, " Hall ");
                                           SetCombo(d, kIdSourceDevice, "Line In A");
                                           SetText(d, kIdSourcePublish, "icecast.example:8000");
                                         },
                                         GTK_RESPONSE_OK));
  script.On("Stream Input Settings", Then(
                                         [&](GtkWindow* d) {
                                           EXPECT_EQ(Shown(), Texts{kBadPublish});
                                           SetText(d, kIdSourcePublish, " http://source:pw@icecast.example:8000/hall ");
                                         },
                                         GTK_RESPONSE_OK));
  script.On("Stream Input Settings", Then(
                                         [&](GtkWindow* d) {
                                           EXPECT_EQ(Shown(), (Texts{kBadPublish, kInUse}));
                                           SetCombo(d, kIdSourceDevice, "USB Mic");
                                         },
                                         GTK_RESPONSE_OK));
  EXPECT_TRUE(RunSheet(script));
  EXPECT_EQ(Shown().size(), 2u);
  char url[260];
  LSettingGet(VLKeys::LivePublishURL, 2, url);
  EXPECT_STREQ(url, "http://source:pw@icecast.example:8000/hall");
  EXPECT_EQ(DeviceName(1), "Line In A");
  EXPECT_EQ(DeviceName(2), "USB Mic");
  EXPECT_EQ(LLiveGetDevice(2).GetListNumber(), 3);
}

// One button per case, then Cancel: the buttons write at once.  A stream
// input dialog is filled and confirmed (a refused one then cancelled).
TEST_F(LivePageTest, AddAndRemoveKeepTheirLimits)
{
  struct Case {
    const char* name;
    int sources, button;
    const char* typed;  // the name typed into the stream input dialog; null: none opens
    const char* device;
    int question;  // 0: no "Confirm Removal", else the answer
    Texts boxes;
    int sourcesAfter;
  };
  const Case cases[] = {
      {"ninth refused", 8, kIdLiveAdd, nullptr, nullptr, 0, {kTooMany}, 8},
      {"add on a free card kept after Cancel", 1, kIdLiveAdd, "Hall", "Line In B", 0, {}, 2},
      {"add on a used card refused", 1, kIdLiveAdd, "Hall", "Line In A", 0, {kInUse}, 1},
      {"empty name refused", 1, kIdLiveAdd, "   ", "Line In B", 0, {"Please enter the name of the stream"}, 1},
      {"remove last asks, No keeps it", 1, kIdLiveRemove, nullptr, nullptr, GTK_RESPONSE_NO, {}, 1},
      {"remove last asks, Yes removes it", 1, kIdLiveRemove, nullptr, nullptr, GTK_RESPONSE_YES, {}, 0},
      {"remove of two does not ask", 2, kIdLiveRemove, nullptr, nullptr, 0, {}, 1},
      {"remove of none does nothing", 0, kIdLiveRemove, nullptr, nullptr, 0, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StoreInputs(c.sources);
    boxes_.shown.clear();
    LScript script;
    script.On("Velorin Settings", Then([&](GtkWindow* w) { Click(w, c.button); }, GTK_RESPONSE_CANCEL));
    if (c.typed != nullptr) {
      script.On("Stream Input Settings", Then(
                                             [&](GtkWindow* d) {
                                               SetText(d, kIdSourceName, c.typed);
                                               SetCombo(d, kIdSourceDevice, c.device);
                                             },
                                             GTK_RESPONSE_OK));
      if (!c.boxes.empty())
        script.On("Stream Input Settings", Then([](GtkWindow*) {}, GTK_RESPONSE_CANCEL));
    }
    if (c.question != 0)
      script.Answer(c.question);
    EXPECT_FALSE(RunSheet(script));
    EXPECT_EQ(Shown(), c.boxes);
    EXPECT_EQ(LLiveGetSourceCount(), c.sourcesAfter);
  }
}

class RecordingsPageTest : public SettingsTest {
protected:
  void SetUp() override
  {
    SettingsTest::SetUp();
    // The library is the two folders, which outlive a test in this process.
    for (bool high : {true, false})
      fs::remove_all(fs::path(Recording(high, "x")).parent_path());
    LSettingSet(VLKeys::BroadBandKBPS, 56);
    LSettingSet(VLKeys::DialUpKBPS, 24);
    fs::create_directory(Picked(""));
    LSettingSet(VLKeys::UserMultiple, Picked("").c_str());
  }

  static std::string Recording(bool high, const std::string& name)
  {
    char folder[260];
    return std::string(high ? LRecordingsGetHighFolder(folder) : LRecordingsGetLowFolder(folder)) + "/" + name + ".mp3";
  }

  // The folder the chooser opens in, holding just the files to add.
  std::string Picked(const std::string& name) const { return dir_ / ("add/" + name); }

  void Tone(const std::string& path, int rate, int channels, double frequency, int seconds)
  {
    soxtest::Sox({"-n", "-r", std::to_string(rate), "-c", std::to_string(channels), "-b", "16", path, "synth",
                  std::to_string(seconds), "sine", std::to_string(frequency)});
  }

  static void ExpectTone(const std::string& path, double tone)
  {
    std::vector<int16_t> samples = DecodeMp3File(path);
    ASSERT_GT(samples.size(), 44100u) << path;
    EXPECT_NEAR(ToneFrequency(samples, 44100, 4410, samples.size() - 4410), tone, tone * 0.02) << path;
  }

  // Presses Add and chooses all `count` files once loaded; the list afterwards goes to `rows`.
  void AddThroughPage(std::size_t count, LScript& script, Rows& rows)
  {
    script.On("Velorin Settings", Then(
                                      [&rows](GtkWindow* w) {
                                        Click(w, kIdRecAdd);
                                        rows = ListRows(w, kIdRecList);
                                        std::sort(rows.begin(), rows.end());
                                      },
                                      GTK_RESPONSE_OK));
    script.On("Add Files", [count](GtkWindow* chooser) {
      GtkWidget* list = FindWidget(GTK_WIDGET(chooser), [](GtkWidget* w) {
        return GTK_IS_TREE_VIEW(w) &&
               gtk_tree_selection_get_mode(gtk_tree_view_get_selection(GTK_TREE_VIEW(w))) == GTK_SELECTION_MULTIPLE;
      });
      if (list != nullptr)
        gtk_tree_selection_select_all(gtk_tree_view_get_selection(GTK_TREE_VIEW(list)));
      GSList* chosen = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(chooser));
      const bool ready = g_slist_length(chosen) >= count;
      g_slist_free_full(chosen, g_free);
      if (ready)
        Respond(chooser, GTK_RESPONSE_ACCEPT);
      return ready;
    });
  }

  soxtest::TempDir dir_;
};

// A WAV and an MP3 become recordings at both rates; a raw file asks for its
// format: Cancel converts nothing of the selection, OK stores the format.
TEST_F(RecordingsPageTest, AddsWavMp3AndRawFilesAtBothRates)
{
  Tone(Picked("talk.wav"), 44100, 2, 440, 2);
  Tone(dir_ / "song-source.wav", 44100, 1, 660, 2);
  ASSERT_EQ(soxtest::Run({"lame", "--quiet", "-b", "128", dir_ / "song-source.wav", Picked("song.mp3")}), 0);
  LScript script;
  Rows rows;
  bool progressShown = false;
  AddThroughPage(2, script, rows);
  script.On("Velorin", [&](GtkWindow*) { return progressShown = true; });
  EXPECT_TRUE(RunSheet(script));
  EXPECT_TRUE(progressShown);
  EXPECT_EQ(Shown(), Texts{});
  EXPECT_EQ(rows, (Rows{{"song"}, {"talk"}}));
  for (bool high : {true, false}) {
    ExpectTone(Recording(high, "talk"), 440);
    ExpectTone(Recording(high, "song"), 660);
  }
  char folder[260];
  LSettingGet(VLKeys::UserMultiple, folder);
  EXPECT_EQ(std::string(folder) + "/", Picked(""));

  for (const char* name : {"talk.wav", "song.mp3"})
    fs::remove(Picked(name));
  soxtest::Sox({"-n", "-r", "8000", "-c", "2", "-b", "16", "-e", "signed-integer", "-t", "raw", Picked("dictation.raw"),
                "synth", "2", "sine", "440"});
  Tone(Picked("other.wav"), 22050, 1, 440, 1);
  for (bool confirm : {false, true}) {
    SCOPED_TRACE(confirm ? "confirmed" : "cancelled");
    LSettingSet(VLKeys::RawSampleRate, 44100);
    LSettingSet(VLKeys::RawChannels, 1);
    LScript raw;
    AddThroughPage(2, raw, rows);
    raw.On("Audio File Settings", Then(
                                      [](GtkWindow* d) {
                                        EXPECT_EQ(ComboText(d, kIdRawRate) + " " + ComboText(d, kIdRawChannels),
                                                  "44100 Mono");
                                        SetCombo(d, kIdRawRate, "8000");
                                        SetCombo(d, kIdRawChannels, "Stereo");
                                        SetCombo(d, kIdRawCodec, "16 bit PCM (Intel Endian)");
                                      },
                                      confirm ? GTK_RESPONSE_OK : GTK_RESPONSE_CANCEL));
    EXPECT_TRUE(RunSheet(raw));
    EXPECT_EQ(rows, confirm ? (Rows{{"dictation"}, {"other"}, {"song"}, {"talk"}}) : (Rows{{"song"}, {"talk"}}));
    EXPECT_EQ(LSettingGet(VLKeys::RawSampleRate), confirm ? 8000 : 44100);
    EXPECT_EQ(LSettingGet(VLKeys::RawChannels), confirm ? 2 : 1);
  }
  ExpectTone(Recording(true, "dictation"), 440);
}

// Cancel during a long file deletes what was begun of both rates.
TEST_F(RecordingsPageTest, CancelDuringALongFileLeavesNoPartialFile)
{
  Tone(Picked("long.wav"), 8000, 1, 500, 900);
  LScript script;
  Rows rows;
  AddThroughPage(1, script, rows);
  // The progress dialog runs the script between blocks of the conversion.
  script.On("Velorin", [&](GtkWindow* progress) {
    if (!fs::exists(Recording(true, "long")))
      return false;
    GtkWidget* button = FindWidget(GTK_WIDGET(progress), [](GtkWidget* w) {
      return GTK_IS_BUTTON(w) && gtk_button_get_label(GTK_BUTTON(w)) == std::string(GTK_STOCK_CANCEL);
    });
    EXPECT_NE(button, nullptr);
    if (button != nullptr)
      gtk_button_clicked(GTK_BUTTON(button));
    return true;
  });
  EXPECT_TRUE(RunSheet(script));
  EXPECT_EQ(Shown(), Texts{});
  EXPECT_FALSE(fs::exists(Recording(true, "long")));
  EXPECT_FALSE(fs::exists(Recording(false, "long")));
  EXPECT_EQ(rows, Rows{});
}

}  // namespace
