// The option editor window. While it runs it keeps what it was opened on: a terminal configuration, or the
// configuration that holds one template or connection file, and the place inside it the user selected.
#pragma once

#include "common/optionList.h"
#include "platform/htmlayout/htmlayout.h"

#include <cstdint>
#include <string>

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
// `name`: what a screen reader calls the select where no label stands beside it (none: not given).
std::u16string optionsDialog_versionSelectHtml(const specRecord* spec, const char16_t* id,
                                               const char16_t* name = nullptr);
// Reads the choice of "select#options_version" of the window's page from its caption. "Без версии" gives
// a null plug-in and true; a version without a loaded plug-in is shown to the user (box owned by the window)
// and gives false, as does a missing select or caption (reported). `chosen` is set only on true.
bool optionsDialog_onVersionChanged(HWND window, specPlugin** chosen);

// ---- the option editor window ----

// What the editor is opened on, as the save question names it when no configuration is kept in step.
enum optionsSourceKind : std::uint32_t {
  optionsOfTerminal = 1,
  optionsOfTemplate = 2,
  optionsOfConnection = 3,  // a connection file or the corrections of a connection entry
};

// The state of the one editor that can run at a time. Each entry call sets it afresh; after the window has
// gone it keeps the values of the last run.
struct optionsEditor {
  optionList workingList{optionScopeConfig};
  optionList baselineList{optionScopeConfig};  // what Restore returns to; renewed by Apply
  GUIConfigFile* editedConfig = nullptr;       // kept in step with workingList; null for a file's own list
  std::int32_t screenIndex = -1;
  std::int32_t connectionIndex = -1;
  bool monitor2 = false;
  bool readOnly = false;
  std::uint32_t sourceKind = optionsOfTerminal;
  std::string fileName;          // the title, narrow, for the save question of a file's own list
  std::string rememberedOption;  // the option to show after a version change
  const optionDescriptor* selectedOption = nullptr;
  const specRecord* versionSpec = nullptr;  // null: the manual layout
  bool compactLayout = false;
  bool dirty = false;    // changes not yet applied
  bool applied = false;  // the user confirmed changes since the entry call
  bool manualError = false;
  HWND optionsWindow = nullptr;
  std::uint32_t displayMessage = 0;  // "WM_COPY_DISPLAY_PARAMETERS"

  optionEditorSelection selection() const {
    return optionEditorSelection{editedConfig, versionSpec, monitor2, screenIndex, connectionIndex};
  }
};
optionsEditor& optionsEditorState();

// Edits `list` with the version's plug-in (which must be given). The configuration, when given, gets every
// applied change at once. True when the window ran and changes are pending or were confirmed; `list` then
// holds the edited list. False when the window did not open or closed without any confirmation.
bool optionsDialog_editOptions(optionList& list, GUIConfigFile* editedConfig, const optionDescriptor* preselect,
                               std::uint32_t sourceKind, const specRecord* spec, const char16_t* title,
                               std::int32_t screenIndex, std::int32_t connectionIndex, bool monitor2, bool readOnly);
// The same without a plug-in: the manual rows of names and values. `rememberedName` (may be empty) is the
// option to show should the user pick a version.
bool optionsDialog_editFileOptions(optionList& list, GUIConfigFile* editedConfig, const char* rememberedName,
                                   std::uint32_t sourceKind, const char16_t* title, std::int32_t screenIndex,
                                   std::int32_t connectionIndex, bool monitor2, bool readOnly);

// Tests the working list (or the configuration in step) against the editor's version before the window
// opens and after a version change inside it; false when the user abandoned the editing.
bool optionsDialog_checkVersionFirst();
// Turns the change marks of the Apply and Restore buttons on or off.
void optionsDialog_setDirty(bool on);
// The terminals, one MAC per line, whose configuration names the template / uses the connection file.
std::u16string optionsDialog_terminalsListingFile(const char* templateName);
std::u16string optionsDialog_terminalsUsingFile(const char* connectionName);

// ---- the editors inside the window (configOptionProcessor.cpp) ----
std::u16string optionsDialog_rowsHtml();
void optionsDialog_selectOption();
void optionsDialog_showEditor();
void optionsDialog_showManualText();
// Takes the shown editor's value into the working list; with a row, then shows that row's option. False when
// the value was refused (the previous option is shown again) or nothing could be applied.
bool optionsDialog_applyEditor(HELEMENT row);
void optionsDialog_markCheckedRows(const char* name, bool on);
void optionsDialog_videoEditor();
void optionsDialog_composeDisplayValue(const char* name);
void optionsDialog_manualEditorHtml();
bool optionsDialog_readManualRows(HELEMENT field);
bool optionsDialog_checkManualRows();
void optionsDialog_deleteManualRow(std::uint32_t index);
// The rename rule of a manual row: refuses the structure words, a one-character name and a name the
// configuration format cannot read back; otherwise `target` takes the name.
bool isAcceptableOptionName(const char* name, option& target);
