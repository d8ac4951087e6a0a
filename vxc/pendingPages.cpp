#include "vxc/pendingPages.h"

namespace {

std::u16string pendingBlock(const char16_t* title, const char16_t* what) {
  return std::u16string(u"<div class=\"pending\"><div class=\"pending_title\">") + title +
         u"</div><div class=\"pending_text\">" + what + u"</div></div>\n";
}

std::u16string pendingPanel(const char16_t* title) { return pendingBlock(title, u"Эта панель пока недоступна."); }

}  // namespace

std::u16string buildWorkplace1Panel() { return pendingPanel(u"Экраны и соединения"); }
std::u16string buildWorkplace2Panel() { return pendingPanel(u"Рабочее место 2"); }
