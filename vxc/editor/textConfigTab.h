// The editor's text tab: the current terminal's configuration file shown and edited as text, checked,
// saved and restored.
#pragma once

#include <string>

std::u16string buildTextConfigPanel();
void setTextConfigText(const char16_t* path);
// The file the terminal's configuration state points to, and the notice of a held configuration with it.
void loadTextConfigEditor();
// The notice above the text of a configuration that is not loaded because a file it names is missing (the
// reason given); hidden for an empty reason.
void showConfigHold(const std::u16string& reason);
bool testTextConfig(bool report);
// False when nothing was saved; the typed text and its mark then stay.
bool saveTextConfig();
void restoreTextConfig();
// True while the text view shows only the first part of a file too long for it (the view is read-only).
bool textConfigViewIsCut();
