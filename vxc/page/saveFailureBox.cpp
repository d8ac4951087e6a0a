#include "vxc/page/saveFailureBox.h"

#include "common/consoleMessages.h"
#include "platform/win/msgbox.h"

#include <cerrno>

void showSaveErrorBox(const char16_t* fileName) {
  vxwin::messageBox(vxapp::mainWindow(),
                    std::u16string(u"Невозможно сохранить файл ") + (fileName ? fileName : u"") +
                        u". Убедитесь, что у вас достаточно прав для доступа к файлу.",
                    u"Ошибка", vxwin::MB_OK);
}

std::u16string writeFailureReason(int error) {
  switch (error) {
    case EACCES:
    case EPERM: return u"нет прав на запись";
    case ENOSPC:
    case EDQUOT: return u"на диске нет места";
    case EROFS: return u"файловая система доступна только для чтения";
    case ENOENT:
    case ENOTDIR: return u"папка не найдена";
    case EIO: return u"ошибка ввода-вывода";
    case EBUSY:
    case ETXTBSY: return u"файл занят";
    default: break;
  }
  std::string text = "ошибка " + std::to_string(error);
  return std::u16string(text.begin(), text.end());
}

void showWriteFailureBox(const std::u16string& what, int error, const std::u16string& outcome) {
  std::u16string text = u"Невозможно сохранить " + what + u": " + writeFailureReason(error) + u".";
  if (!outcome.empty()) text += u"\n" + outcome;
  vxwin::messageBox(vxapp::mainWindow(), text, u"Ошибка", vxwin::MB_OK);
}
