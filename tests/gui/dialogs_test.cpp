// The desktop's message boxes, file choosers and settings sheet (private system folders, no init script).
#include "audio/mp3check.h"
#include "gui/driver.h"
#include "gui/filedialog.h"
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

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

namespace fs = std::filesystem;

const std::string kTooMany = "Velorin|Velorin|You cannot add any more streaming audio sources as you have reached the "
                             "maximum allowed.||gtk-close";
const std::string kInUse =
    "Velorin|This device is already being used. Please choose another record device.||gtk-dialog-error|gtk-close";
const std::string kBadPublish =
    "Velorin|Velorin|Please enter the Icecast address as http://source:password@host:port/mount||gtk-close";
const std::string kRemove = "Velorin|Confirm Removal|Are you sure you want to remove this input stream?|"
                            "gtk-dialog-question|gtk-yes gtk-no gtk-cancel";

const auto Stored = [](const LSettingKeyString& key, std::string t = std::string(260, '\0')) {
  return LSettingGet(key, t.data()), std::string(t.c_str());
};
const auto RunSheet = [](LScript& s) {  // "OK" or "Cancel", then any step not run
  return std::string(RunSettingsDialog(nullptr) ? "OK" : "Cancel").append(s.Pending());
};

using Dialogs = LGtkTest;

TEST_F(Dialogs, BoxAskedOnAWorkerThreadIsShownByTheMainLoop)
{
  LScript script;
  script.Answer(GTK_RESPONSE_YES);
  std::atomic<int> result{-1};
  std::thread worker([&] { result = PopupBoxQueryYes(nullptr, "body", "From a worker"); });
  while (result < 0)
    gtk_main_iteration_do(FALSE) || (g_usleep(1000), true);
  worker.join();
  EXPECT_EQ(result, 1);
  EXPECT_EQ(script.boxes, Texts{"Velorin|From a worker|body|gtk-dialog-question|gtk-yes gtk-no"});
}

TEST_F(Dialogs, OpenOnAFileThatIsGoneIsRefusedAndTheChooserStaysOpen)
{
  char path[260] = "/tmp/banner.jpg";
  std::ofstream(path) << "jpeg";
  LScript script;
  script.On("Browse for Banner", [&](GtkWindow* chooser) {
    gchar* selected = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser));
    const bool ready = selected != nullptr && std::string(selected) == path && unlink(path) == 0;
    g_free(selected);
    return ready && (gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT), true);
  });
  script.Answer(GTK_RESPONSE_CLOSE).Then("Browse for Banner", GTK_RESPONSE_CANCEL);
  EXPECT_FALSE(LBrowseReadFilePath(nullptr, path, "Browse for Banner", "/tmp", "Banner\0*.jpg\0\0"));
  EXPECT_EQ(script.Pending(), "") << "the chooser must stay open after the refusal";
  EXPECT_EQ(
      script.boxes,
      Texts{"Velorin|The File /tmp/banner.jpg is not valid. Please choose another file.||gtk-dialog-error|gtk-close"});
  EXPECT_STREQ(path, "/tmp/banner.jpg");
}

// Port 0 shows 1085, the input stops at 64535; a rate that is no choice shows none and is kept.
TEST_F(Dialogs, GeneralPageShowsStoredSettingsAndWritesEditsOnOk)
{
  struct Row {
    int port, dialUp, shownPort, typedPort, portAfter, ratesAfter;  // rates: dial-up * 1000 + broadband
    bool known;
    const char *shownRates, *typedHost, *dialUpChosen, *hostAfter;  // typed, chosen: null when left alone
  };
  const Row rows[] = {
      {8000, 16, 8000, 8100, 8100, 32064, false, "16 128", "  radio.example  ", "32", "radio.example"},
      {0, 33, 1085, 65535, 64535, 33128, true, " 128", nullptr, nullptr, "old.example"},
      {8000, 16, 8000, 9000, 8000, 16128, false, "16 128", "   ", nullptr, "old.example"},  // refused
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.typedPort);
    const bool refused = &r == &rows[2];
    LSettingSet(VLKeys::WebServerPort, r.port);
    LSettingSet(VLKeys::WebAccessHostKnown, r.known);
    LSettingSet(VLKeys::WebAccessHost, "old.example");
    LSettingSet(VLKeys::DialUpKBPS, r.dialUp);
    LSettingSet(VLKeys::BroadBandKBPS, 128);
    LScript script;
    script.Then("Velorin Settings", GTK_RESPONSE_OK, [&r](GtkWindow* w) {
      GtkSpinButton* port = GTK_SPIN_BUTTON(Ctl(w, kIdGenPort));
      EXPECT_EQ(gtk_spin_button_get_value_as_int(port), r.shownPort);
      EXPECT_TRUE(IsChecked(w, r.known ? kIdGenHostKnown : kIdGenDirect));
      EXPECT_EQ(EntryText(w, kIdGenHost), "old.example");
      EXPECT_EQ(Sensitive(w, kIdGenHost), r.known);
      EXPECT_EQ(ComboText(w, kIdGenDialUp) + " " + ComboText(w, kIdGenBroadBand), r.shownRates);
      gtk_spin_button_set_value(port, r.typedPort);
      Click(w, r.known ? kIdGenDirect : kIdGenHostKnown);
      EXPECT_EQ(Sensitive(w, kIdGenHost), !r.known);
      if (r.typedHost != nullptr)
        SetText(w, kIdGenHost, r.typedHost);
      if (r.dialUpChosen != nullptr) {
        SetCombo(w, kIdGenDialUp, r.dialUpChosen);
        SetCombo(w, kIdGenBroadBand, "64");
      }
    });
    if (refused)
      script.Then("Velorin Settings", GTK_RESPONSE_CANCEL);
    EXPECT_EQ(RunSheet(script), refused ? "Cancel" : "OK");
    EXPECT_EQ(script.boxes,
              refused ? Texts{"Velorin|Velorin|Please enter the known host or static IP||gtk-close"} : Texts{});
    EXPECT_EQ(LSettingGet(VLKeys::WebServerPort), r.portAfter);
    EXPECT_EQ(LSettingGet(VLKeys::WebAccessHostKnown), refused ? r.known : !r.known);
    EXPECT_EQ(Stored(VLKeys::WebAccessHost), r.hostAfter);
    EXPECT_EQ(LSettingGet(VLKeys::DialUpKBPS) * 1000 + LSettingGet(VLKeys::BroadBandKBPS), r.ratesAfter);
  }
}

TEST_F(Dialogs, StartModeControlsApplyTheChosenMode)
{
  struct Case {
    bool run, runUser, service, check;  // stored before (mode 2), then the box as set
    int mode;
    bool adminBox, autoRun, userAutoRun;
    int runMode;  // stored afterwards
  };
  const Case cases[] = {
      {false, false, false, true, 0, false, true, false, 0},
      {true, false, false, true, 1, false, false, true, 1},
      {false, true, false, true, 4, true, false, false, 4},    // no init script: no boot start
      {false, false, true, false, 1, false, false, false, 2},  // cleared: boot start stopped, mode kept
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    LSettingSet(VLKeys::AutoRun, c.run);
    LSettingSet(VLKeys::UserAutoRun, c.runUser);
    LSettingSet(VLKeys::ServiceEnabled, c.service);
    LSettingSet(VLKeys::UserRunMode, 2);
    LScript script;
    script.Then("Velorin Settings", GTK_RESPONSE_OK, [&](GtkWindow* w) {
      GtkComboBox* modes = GTK_COMBO_BOX(Ctl(w, kIdGenStartMode));
      EXPECT_EQ(IsChecked(w, kIdGenRunAtStart), c.run || c.runUser || c.service);
      EXPECT_EQ(gtk_combo_box_get_active(modes), 2);
      gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(Ctl(w, kIdGenRunAtStart)), c.check);
      EXPECT_EQ(Sensitive(w, kIdGenStartMode), c.check);
      gtk_combo_box_set_active(modes, c.mode);
    });
    EXPECT_EQ(RunSheet(script), "OK");
    const Texts admin{"Velorin|Velorin|To fully install or deactivate this software as a service Administrator Access "
                      "is required. Please login or run as Administrator and try again.|gtk-dialog-info|gtk-close"};
    EXPECT_EQ(script.boxes, c.adminBox ? admin : Texts{});
    EXPECT_EQ(LSettingGet(VLKeys::AutoRun), c.autoRun);
    EXPECT_EQ(LSettingGet(VLKeys::UserAutoRun), c.userAutoRun);
    EXPECT_EQ(LSettingGet(VLKeys::UserRunMode), c.runMode);
    EXPECT_FALSE(LSettingGet(VLKeys::ServiceEnabled));
  }
}

// Cards 0, 1 and 3 (a gap); inputs: "One" on card 0, one unnamed on card 1, others on an absent card.
void StoreInputs(int count)
{
  TestAlsaSetCard(0, "silence", nullptr, "Line In A");
  TestAlsaSetCard(1, "silence", nullptr, "Line In B");
  TestAlsaSetCard(3, "silence", nullptr, "USB Mic");
  LLiveSetSourceCount(count);
  for (int n = 1; n <= count; ++n) {
    LSettingSet(VLKeys::LiveName, n, n == 1 ? "One" : n == 2 ? "" : "More");
    LSoundRecordDevice device;
    device.SetListNumber(n <= 2 ? n - 1 : 15);
    LLiveSetDevice(n, device);
  }
}

// A card behind the gap is stored by name.
TEST_F(Dialogs, LiveEditRefusesABadPublishAddressAndAnotherInputsDevice)
{
  StoreInputs(2);
  LScript script;
  script.Then("Velorin Settings", GTK_RESPONSE_OK, [](GtkWindow* w) {
    EXPECT_EQ(ListRows(w, kIdLiveList), (Rows{{"One", "Line In A"}, {"Velorin Live 2", "Line In B"}}));
    GtkTreePath* second = gtk_tree_path_new_from_indices(1, -1);
    gtk_tree_selection_select_path(gtk_tree_view_get_selection(GTK_TREE_VIEW(Ctl(w, kIdLiveList))), second);
    gtk_tree_path_free(second);
    Click(w, kIdLiveEdit);
    EXPECT_EQ(ListRows(w, kIdLiveList), (Rows{{"One", "Line In A"}, {"Hall", "USB Mic"}}));
  });
  script.Then("Stream Input Settings", GTK_RESPONSE_OK, [](GtkWindow* d) {
    const std::string shown = EntryText(d, kIdSourceName) + "|" + ComboText(d, kIdSourceDevice) + "|";
    EXPECT_EQ(shown + EntryText(d, kIdSourcePublish), "Velorin Live 2|Line In B|");
    SetText(d, kIdSourceName, " Hall ");
    SetCombo(d, kIdSourceDevice, "Line In A");
    SetText(d, kIdSourcePublish, "icecast.example:8000");
  });
  script.Then("Stream Input Settings", GTK_RESPONSE_OK,
              [](GtkWindow* d) { SetText(d, kIdSourcePublish, " http://source:pw@icecast.example:8000/hall "); });
  script.Then("Stream Input Settings", GTK_RESPONSE_OK, [](GtkWindow* d) { SetCombo(d, kIdSourceDevice, "USB Mic"); });
  EXPECT_EQ(RunSheet(script), "OK");
  EXPECT_EQ(script.boxes, (Texts{kBadPublish, kInUse}));
  char url[260], first[260], second[260];
  LSettingGet(VLKeys::LivePublishURL, 2, url), LLiveGetDeviceName(1, first), LLiveGetDeviceName(2, second);
  EXPECT_EQ(std::string(url) + "|" + first + "|" + second,
            "http://source:pw@icecast.example:8000/hall|Line In A|USB Mic");
  EXPECT_EQ(LLiveGetDevice(2).GetListNumber(), 3);
}

// One button per case, then Cancel: the buttons write at once.
TEST_F(Dialogs, LiveAddAndRemoveKeepTheirLimits)
{
  struct Case {
    int sources, button;
    const char *typed, *device;  // typed into the stream input dialog; null: none opens
    int question;                // 0: no "Confirm Removal", else the answer
    Texts boxes;
    int sourcesAfter;
  };
  const Case cases[] = {
      {8, kIdLiveAdd, nullptr, nullptr, 0, {kTooMany}, 8},
      {1, kIdLiveAdd, "Hall", "Line In B", 0, {}, 2},
      {1, kIdLiveAdd, "Hall", "Line In A", 0, {kInUse}, 1},
      {1, kIdLiveAdd, "   ", "Line In B", 0, {"Velorin|Velorin|Please enter the name of the stream||gtk-close"}, 1},
      {1, kIdLiveRemove, nullptr, nullptr, GTK_RESPONSE_NO, {kRemove}, 1},
      {1, kIdLiveRemove, nullptr, nullptr, GTK_RESPONSE_YES, {kRemove}, 0},
      {2, kIdLiveRemove, nullptr, nullptr, 0, {}, 1},
      {0, kIdLiveRemove, nullptr, nullptr, 0, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sources << (c.button == kIdLiveAdd ? " add " : " remove ") << c.device);
    StoreInputs(c.sources);
    LScript script;
    script.Then("Velorin Settings", GTK_RESPONSE_CANCEL, [&](GtkWindow* w) { Click(w, c.button); });
    auto fill = [&](GtkWindow* d) { SetText(d, kIdSourceName, c.typed), SetCombo(d, kIdSourceDevice, c.device); };
    if (c.typed != nullptr)
      script.Then("Stream Input Settings", GTK_RESPONSE_OK, fill);
    if (c.typed != nullptr && !c.boxes.empty())
      script.Then("Stream Input Settings", GTK_RESPONSE_CANCEL);
    if (c.question != 0)
      script.Answer(c.question);
    EXPECT_EQ(RunSheet(script), "Cancel");
    EXPECT_EQ(script.boxes, c.boxes);
    EXPECT_EQ(LLiveGetSourceCount(), c.sourcesAfter);
  }
}

// A raw file asks for its format: Cancel converts nothing of the selection, OK stores the format.
TEST_F(Dialogs, RecordingsPageAddsFilesAtBothRatesAndCancelLeavesNoPartialFile)
{
  soxtest::TempDir dir;
  const std::string add = dir / "add/";
  fs::create_directory(add);
  LSettingSet(VLKeys::UserMultiple, add.c_str());
  auto tone = [&](const char* name, const char* rate, const char* seconds, const char* hz) {
    soxtest::Sox({"-n", "-r", rate, "-c", "2", "-b", "16", "-e", "signed-integer", "-t",
                  fs::path(name).extension().string().substr(1), add + name, "synth", seconds, "sine", hz});
  };
  auto recording = [](bool high, const std::string& name) {
    char folder[260];
    return std::string(high ? LRecordingsGetHighFolder(folder) : LRecordingsGetLowFolder(folder)) + "/" + name + ".mp3";
  };
  // Add, all `count` files chosen once loaded; the list afterwards in `rows`.
  Rows rows;
  auto addAll = [&rows](LScript& script, unsigned count) -> LScript& {
    script.Then("Velorin Settings", GTK_RESPONSE_OK,
                [&rows](GtkWindow* w) { Click(w, kIdRecAdd), rows = ListRows(w, kIdRecList); });
    return script.On("Add Files", [count](GtkWindow* chooser) {
      gtk_file_chooser_select_all(GTK_FILE_CHOOSER(chooser));
      GSList* chosen = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(chooser));
      const bool ready = g_slist_length(chosen) >= count;
      g_slist_free_full(chosen, g_free);
      return ready && (gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT), true);
    });
  };
  tone("talk.wav", "44100", "2", "440");
  tone("dictation.raw", "8000", "2", "660");
  LSettingSet(VLKeys::RawSampleRate, 44100);
  LSettingSet(VLKeys::RawChannels, 1);
  for (bool confirm : {false, true}) {
    SCOPED_TRACE(confirm ? "confirmed" : "cancelled");
    LScript script;
    addAll(script, 2).Then("Audio File Settings", confirm ? GTK_RESPONSE_OK : GTK_RESPONSE_CANCEL, [](GtkWindow* d) {
      EXPECT_EQ(ComboText(d, kIdRawRate) + " " + ComboText(d, kIdRawChannels), "44100 Mono");
      SetCombo(d, kIdRawRate, "8000");
      SetCombo(d, kIdRawChannels, "Stereo");
      SetCombo(d, kIdRawCodec, "16 bit PCM (Intel Endian)");
    });
    EXPECT_EQ(RunSheet(script), "OK");
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, confirm ? (Rows{{"dictation"}, {"talk"}}) : Rows{});
    EXPECT_EQ(LSettingGet(VLKeys::RawSampleRate) * 10 + LSettingGet(VLKeys::RawChannels), confirm ? 80002 : 441001);
  }
  EXPECT_EQ(Stored(VLKeys::UserMultiple) + "/", add);
  for (bool high : {true, false})
    for (auto [name, hz] : {std::pair{"talk", 440.0}, {"dictation", 660.0}}) {
      std::vector<int16_t> samples = DecodeMp3File(recording(high, name));
      ASSERT_GT(samples.size(), 44100u) << name;
      EXPECT_NEAR(ToneFrequency(samples, 44100, 4410, samples.size() - 4410), hz, hz * 0.02) << name;
    }

  for (const char* name : {"talk.wav", "dictation.raw"})
    fs::remove(add + name);
  tone("long.wav", "8000", "900", "500");
  LScript script;
  addAll(script, 1).On("Velorin", [&](GtkWindow* progress) {
    GtkWidget* cancel = FindShown(progress, GTK_TYPE_BUTTON, GTK_STOCK_CANCEL);
    const bool begun = fs::exists(recording(true, "long")) && cancel != nullptr;
    return begun && (gtk_button_clicked(GTK_BUTTON(cancel)), true);
  });
  EXPECT_EQ(RunSheet(script), "OK");
  EXPECT_EQ(script.boxes, Texts{});
  EXPECT_EQ(rows.size(), 2u);
  for (bool high : {true, false})
    EXPECT_FALSE(fs::exists(recording(high, "long")));
}

}  // namespace
