// The dialog "Выберите терминал": copies the current terminal's whole configuration to one other terminal,
// asking before it replaces a configuration that is not empty, and makes that terminal current.
#pragma once

// True when a configuration was copied and saved.
bool copyToDialog();
// The list's "copy to" action: after the save question, the dialog; the new current terminal's row refreshed.
void copyConfigToTerminals();
