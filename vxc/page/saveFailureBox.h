// The boxes that tell a save or a write failed, over the main window.
#pragma once

#include <string>

// The box of a save that failed: "Невозможно сохранить файл <path>: <reason>." and what that leaves. The file
// and the reason are those of the first write the files layer saw fail since the save began (a save calls
// vxfs::forgetWriteFailure first), so a save that writes several files names the one that failed; `file` (a
// console path) names it when nothing was recorded (a save refused before it wrote).
void showSaveErrorBox(const std::u16string& file, const std::u16string& outcome = u"Изменения не сохранены.");
// The error number of the recorded failed write, or `fallback` when none was recorded.
int recordedWriteError(int fallback);
// The box of a write that failed: what was not saved ("файл " and its path, a registry value), the reason
// from the error number, and what that leaves (the next line, when not empty).
void showWriteFailureBox(const std::u16string& what, int error, const std::u16string& outcome = std::u16string());
// The reason a write failed, in words, from its error number.
std::u16string writeFailureReason(int error);
