// The option editor window. While it runs it keeps what it was opened on: a terminal configuration, or the
// configuration that holds one template or connection file, and the place inside it the user selected.
#pragma once

#include <cstdint>

class GUIConfigFile;
struct specRecord;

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
