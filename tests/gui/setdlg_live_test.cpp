// The Live page and the stream input dialog over test sound cards: the
// list, the limits on adding and removing inputs, and devices already in
// use.  The buttons write at once, so their changes outlive a cancelled
// sheet.
#include <string>
#include <vector>

#include "gui/livesources.h"
#include "gui/settingsdriver.h"
#include "gui/setdlg.h"
#include "gui/setdlglive.h"
#include "gui/sourcesettingsdlg.h"
#include "settings/settings.h"

namespace {

using Rows = std::vector<std::vector<std::string>>;
using Texts = std::vector<std::string>;

constexpr const char* kTooMany =
    "You cannot add any more streaming audio sources as you have reached the maximum allowed.";
constexpr const char* kInUse = "This device is already being used. Please choose another record device.";
constexpr const char* kBadPublish = "Please enter the Icecast address as http://source:password@host:port/mount";

class LivePageTest : public LGtkTest {
protected:
  void SetUp() override
  {
    LGtkTest::SetUp();
    // Card 2 is missing: the chooser must still store the card chosen.
    TestAlsaSetCard(0, "silence", nullptr, "Line In A");
    TestAlsaSetCard(1, "silence", nullptr, "Line In B");
    TestAlsaSetCard(3, "silence", nullptr, "USB Mic");
  }

  // Inputs 1..n: "One" on card 0, "Two" (stored without a name) on card
  // 1, the others on an absent card.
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

} // namespace

// Editing input 2 onto input 1's card is refused; a free card behind a gap
// in the card numbers is accepted and stored by its name.
TEST_F(LivePageTest, EditRefusesAnotherInputsDevice)
{
  StoreInputs(2);
  LModalScript script;
  script.On("Velorin Settings", [&](GtkWindow* w) {
    EXPECT_EQ(ListRows(w, kIdLiveList), (Rows{{"One", "Line In A"}, {"Velorin Live 2", "Line In B"}}));
    SelectRow(w, kIdLiveList, 1);
    Click(w, kIdLiveEdit);
    EXPECT_EQ(ListRows(w, kIdLiveList), (Rows{{"One", "Line In A"}, {"Hall", "USB Mic"}}));
    Respond(w, GTK_RESPONSE_OK);
  });
  script.On("Stream Input Settings", [&](GtkWindow* d) {
    EXPECT_EQ(EntryText(d, kIdSourceName), "Velorin Live 2");
    EXPECT_EQ(ComboText(d, kIdSourceDevice), "Line In B");
    EXPECT_EQ(EntryText(d, kIdSourcePublish), "");
    SetText(d, kIdSourceName, " Hall ");
    SetCombo(d, kIdSourceDevice, "Line In A");
    SetText(d, kIdSourcePublish, "icecast.example:8000");
    Respond(d, GTK_RESPONSE_OK);
  });
  script.On("Stream Input Settings", [&](GtkWindow* d) {
    EXPECT_EQ(Shown(), Texts{kBadPublish});
    SetText(d, kIdSourcePublish, " http://source:pw@icecast.example:8000/hall ");
    Respond(d, GTK_RESPONSE_OK);
  });
  script.On("Stream Input Settings", [&](GtkWindow* d) {
    EXPECT_EQ(Shown(), (Texts{kBadPublish, kInUse}));
    SetCombo(d, kIdSourceDevice, "USB Mic");
    Respond(d, GTK_RESPONSE_OK);
  });
  EXPECT_TRUE(RunSettingsDialog(nullptr));
  EXPECT_EQ(script.Pending(), "");
  EXPECT_EQ(Shown().size(), 2u);
  char url[260];
  LSettingGet(VLKeys::LivePublishURL, 2, url);
  EXPECT_STREQ(url, "http://source:pw@icecast.example:8000/hall");
  EXPECT_EQ(DeviceName(1), "Line In A");
  EXPECT_EQ(DeviceName(2), "USB Mic");
  EXPECT_EQ(LLiveGetDevice(2).GetListNumber(), 3);
}

// Each case clicks one button of the page and then cancels the sheet; the
// stream input dialog, when the case opens one, is filled and confirmed
// (a refused one is then cancelled).
TEST_F(LivePageTest, AddAndRemoveKeepTheirLimits)
{
  struct Case {
    const char* name;
    int sources;
    int button;
    const char* typed; // name typed into the stream input dialog; null: none opens
    const char* device;
    int question;      // 0 no "Confirm Removal", else the answer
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
    LModalScript script;
    script.On("Velorin Settings", [&](GtkWindow* w) {
      Click(w, c.button);
      Respond(w, GTK_RESPONSE_CANCEL);
    });
    if (c.typed != nullptr) {
      script.On("Stream Input Settings", [&](GtkWindow* d) {
        SetText(d, kIdSourceName, c.typed);
        SetCombo(d, kIdSourceDevice, c.device);
        Respond(d, GTK_RESPONSE_OK);
      });
      if (!c.boxes.empty())
        script.On("Stream Input Settings", [&](GtkWindow* d) { Respond(d, GTK_RESPONSE_CANCEL); });
    }
    if (c.question != 0)
      script.OnBox([&](GtkWindow* box) { Respond(box, c.question); });
    EXPECT_FALSE(RunSettingsDialog(nullptr));
    EXPECT_EQ(script.Pending(), "");
    EXPECT_EQ(Shown(), c.boxes);
    EXPECT_EQ(LLiveGetSourceCount(), c.sourcesAfter);
  }
}
