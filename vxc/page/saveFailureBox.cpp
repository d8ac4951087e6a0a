/*
 * Turns a failed write into a message box in Russian. showSaveErrorBox takes the failure recorded
 * by the files layer, or error 0 with the caller's path when there is none, and
 * showWriteFailureBox builds the text with writeFailureReason. The record is shared state that
 * showSaveErrorBox forgets, so recordedWriteError has to be asked before that box is shown.
 */
#include "vxc/page/saveFailureBox.h"

#include "common/consoleMessages.h"
#include "platform/win/files.h"
#include "platform/win/msgbox.h"
#include "platform/win/writeFailure.h"

#include <cerrno>

void showSaveErrorBox(const std::u16string& file, const std::u16string& outcome) {
  vxfs::WriteFailure failure;
  if (!vxfs::lastWriteFailure(failure)) failure = vxfs::WriteFailure{vxfs::nativePath(file), 0};
  vxfs::forgetWriteFailure();
  showWriteFailureBox(u"файл " + vxfs::fromUtf8(failure.path), failure.error, outcome);
}

int recordedWriteError(int fallback) {
  vxfs::WriteFailure failure;
  return vxfs::lastWriteFailure(failure) ? failure.error : fallback;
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
    case ELOOP: return u"на месте файла символическая ссылка";
    // Also the value showSaveErrorBox fills in when no failed write was recorded.
    case 0: return u"запись отклонена, причина в журнале vxc.log";
    default: break;
  }
  // The digits are ASCII, so widening them one by one is exact: an unlisted error 200 reads
  // "ошибка 200".
  const std::string digits = std::to_string(error);
  return u"ошибка " + std::u16string(digits.begin(), digits.end());
}

void showWriteFailureBox(const std::u16string& what, int error, const std::u16string& outcome) {
  std::u16string text = u"Невозможно сохранить " + what + u": " + writeFailureReason(error) + u".";
  if (!outcome.empty()) text += u"\n" + outcome;
  vxwin::messageBox(vxapp::mainWindow(), text, u"Ошибка", vxwin::MB_OK);
}
