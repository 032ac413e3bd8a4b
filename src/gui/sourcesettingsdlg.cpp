#include "gui/sourcesettingsdlg.h"

#include "app/messagebox.h"
#include "audio/audioengine.h"
#include "audio/icecasttarget.h"
#include "base/stringtools.h"
#include "gui/dialoggen.h"
#include "gui/helptopic.h"
#include "gui/livesources.h"
#include "gui/recorddevicechooser.h"
#include "settings/settings.h"

void DlgGenSource(LDialogGenContext& gen)
{
  gen.AddEntry(kIdSourceName, "Stream Name");
  gen.AddCombo(kIdSourceDevice, "Sound In Device");
  gen.AddEntry(kIdSourcePublish, "Publish to (Icecast URL)");
}

LSourceSettingsDlg::LSourceSettingsDlg(int index) : LDialog("Stream Input Settings", 420, true), number_(index + 1) {}

void LSourceSettingsDlg::BuildControls(GtkWidget* box)
{
  LDialogGenContext gen(box, *this);
  DlgGenSource(gen);
}

bool LSourceSettingsDlg::InitDialog()
{
  char name[kPathSize];
  LAudioGetSourceDisplayName(number_, name);
  SetControlText(kIdSourceName, name);
  LSoundRecordDeviceInit(*this, kIdSourceDevice, LLiveGetDevice(number_));
  char url[kPathSize];
  LSettingGet(VLKeys::LivePublishURL, number_, url);
  SetControlText(kIdSourcePublish, url);
  return true;
}

void LSourceSettingsDlg::CmHelp()
{
  LOpenHelpTopic("source");
}

bool LSourceSettingsDlg::CmOk()
{
  char name[kPathSize];
  GetControlText(kIdSourceName, name, sizeof name);
  tstrtrimspaces(name);
  if (name[0] == '\0') {
    PopupControlDataInvalid(kIdSourceName, "Please enter the name of the stream", "Velorin");
    return false;
  }
  // Empty: the input is not published.
  char url[kPathSize];
  GetControlText(kIdSourcePublish, url, sizeof url);
  tstrtrimspaces(url);
  LIcecastTarget target;
  if (url[0] != '\0' && !target.Parse(url)) {
    PopupControlDataInvalid(kIdSourcePublish,
                            "Please enter the Icecast address as http://source:password@host:port/mount", "Velorin");
    return false;
  }
  LSoundRecordDevice device = LLiveGetDevice(number_);
  LSoundRecordDeviceApply(*this, kIdSourceDevice, device);
  // By the card's name only: one card never carries two inputs, whatever
  // their channels.  A card that is not there (empty name) matches nothing.
  char chosen[kPathSize];
  device.GetDeviceName(chosen);
  int count = LLiveGetSourceCount();
  char other[kPathSize];
  for (int n = 1; n <= count && chosen[0] != '\0'; ++n) {
    if (n == number_)
      continue;
    LLiveGetDeviceName(n, other);
    if (tstrcmp(other, chosen) == 0) {
      PopupBoxError(this, "This device is already being used. Please choose another record device.");
      return false;
    }
  }
  LSettingSet(VLKeys::LiveName, number_, name);
  LSettingSet(VLKeys::LivePublishURL, number_, url);
  LLiveSetDevice(number_, device);
  return true;
}
