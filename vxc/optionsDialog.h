// The option editor window. While it runs it keeps what it was opened on: a terminal configuration, or the
// configuration that holds one template or connection file, and the place inside it the user selected.
#pragma once

#include <cstdint>
#include <string>

#ifndef VX_HWND_DEFINED
#define VX_HWND_DEFINED
typedef struct HWND__* HWND;
#endif

class GUIConfigFile;
struct specRecord;
struct specPlugin;

// What the option editor shows values for. Both indexes -1 mean the common part of the configuration;
// otherwise they address one connection entry of the chosen monitor.
struct optionEditorSelection {
  GUIConfigFile* config = nullptr;   // the configuration being edited, not owned
  const specRecord* spec = nullptr;  // the version chosen in the editor, or none
  bool monitor2 = false;             // the second monitor's screens are being edited
  std::int32_t screenIndex = -1;
  std::int32_t connectionIndex = -1;

  bool isCommonPart() const { return screenIndex == -1 && connectionIndex == -1; }
};

// The selection of the running option editor; reset when the window closes.
extern optionEditorSelection currentOptionEditorSelection;
void resetOptionEditorSelection();

// ---- the version select (also used by the main page, the add-terminal dialog and the versions page) ----
// A select with the given id (width 8em): one option per installed version whose plug-in is loaded, in the
// order of the installed versions, then "6.2.79" when its plug-in is loaded and it was not listed, then
// "noversion" ("Без версии"). The option of `spec` is marked selected; "Без версии" when `spec` is null.
std::u16string optionsDialog_versionSelectHtml(const specRecord* spec, const char16_t* id);
// Reads the choice of "select#options_version" of the window's page from its caption. "Без версии" gives
// a null plug-in and true; a version without a loaded plug-in is shown to the user (box owned by the window)
// and gives false, as does a missing select or caption (reported). `chosen` is set only on true.
bool optionsDialog_onVersionChanged(HWND window, specPlugin** chosen);
