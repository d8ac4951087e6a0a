/*
 * Builds a single Yes/No box from the file name, the reason and the first lines at stake, and
 * turns the answer into the caller's permission to write.
 */
#include "vxc/page/droppedLinesQuestion.h"

#include "common/consoleMessages.h"
#include "common/vxcLog.h"
#include "platform/win/files.h"
#include "platform/win/msgbox.h"

namespace {

// A box of thousands of lines would not fit any screen; the count of the rest still tells what is lost.
constexpr std::size_t kLinesListed = 20;

}  // namespace

bool agreeToDropUnreadLines(const std::u16string& fileName, const std::u16string& why,
                            const std::vector<std::u16string>& lines) {
  if (lines.empty()) return true;
  std::u16string question = u"В файле " + fileName + u" есть строки, которых нет на странице (" + why + u"):\n";
  for (std::size_t i = 0; i < lines.size() && i < kLinesListed; ++i) question += lines[i] + u"\n";
  // With 23 lines the loop lists 20 and this adds a count of 3; with exactly 20 nothing is added.
  if (lines.size() > kLinesListed) {
    const std::string more = std::to_string(lines.size() - kLinesListed);
    question += u"… и еще " + std::u16string(more.begin(), more.end()) + u"\n";
  }
  question += u"При сохранении они будут удалены. Сохранить?";
  const int answer = vxwin::messageBox(vxapp::mainWindow(), question, u"Внимание",
                                       vxwin::MB_YESNO | vxwin::MB_ICONWARNING);
  // Every answer but Yes refuses, so the log line below records only a drop the user accepted.
  if (answer != vxwin::IDYES) return false;
  vxcLog("File %s is saved without %zu lines it held that were not read.", vxfs::toUtf8(fileName).c_str(),
         lines.size());
  return true;
}
