// The boxes that tell a save or a write failed, over the main window.
#pragma once

#include <string>

// "Невозможно сохранить файл <name>. Убедитесь, что у вас достаточно прав для доступа к файлу."
void showSaveErrorBox(const char16_t* fileName);
// The box of a write that failed: what was not saved ("файл " and its path, a registry value), the reason
// from the error number, and what that leaves (the next line, when not empty).
void showWriteFailureBox(const std::u16string& what, int error, const std::u16string& outcome = std::u16string());
// The reason a write failed, in words, from its error number.
std::u16string writeFailureReason(int error);
