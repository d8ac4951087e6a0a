/*
 * Gives the utility pages one shared placeholder: pendingBlock builds the markup, pendingUtility
 * adds the fixed "not available" sentence, and the page functions differ only in the title they
 * pass.
 */
#include "vxc/pendingPages.h"

namespace {

// The sum starts from a std::u16string because two literals cannot be joined with +. Title and
// text go into the markup as they are, so a "<" or "&" in them would have to come already escaped.
std::u16string pendingBlock(const char16_t* title, const char16_t* what) {
  return std::u16string(u"<div class=\"pending\"><div class=\"pending_title\">") + title +
         u"</div><div class=\"pending_text\">" + what + u"</div></div>\n";
}

std::u16string pendingUtility(const char16_t* title) { return pendingBlock(title, u"Эта страница пока недоступна."); }

}  // namespace

std::u16string vxrcStore_page() { return pendingUtility(u"Хранение паролей удаленного управления"); }
std::u16string interfacesUtilityHtml() { return pendingUtility(u"Интерфейсы"); }
std::u16string dhcprangesUtilityHtml() { return pendingUtility(u"Диапазоны адресов DHCP"); }
std::u16string ignorelistUtilityHtml() { return pendingUtility(u"Список терминалов, игнорируемых службой ZAZODI"); }
std::u16string seconddhcpUtilityHtml() { return pendingUtility(u"Поиск DHCP-серверов в сети"); }
std::u16string hiddenterminalUtilityHtml() { return pendingUtility(u"Список скрытых терминалов"); }
std::u16string speedUtilityHtml() { return pendingUtility(u"Тест скорости RDP"); }
std::u16string versionsUtilityHtml() { return pendingUtility(u"Версии терминалов"); }
std::u16string groupslistUtilityHtml() { return pendingUtility(u"Список групп терминалов"); }
std::u16string httpbootUtilityHtml() { return pendingUtility(u"Загрузка по TFTP/HTTP"); }
std::u16string updateImagesUtilityHtml() { return pendingUtility(u"Файлы для обновления"); }
std::u16string cdbootUtilityHtml() { return pendingUtility(u"Загрузка с CD"); }

// The interfaces page holds only the placeholder block, so there is no table to fill.
void fillInterfacesTable() {}
