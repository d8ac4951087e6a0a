#include "vxc/pendingPages.h"

namespace {

std::u16string pendingBlock(const char16_t* title, const char16_t* what) {
  return std::u16string(u"<div class=\"pending\"><div class=\"pending_title\">") + title +
         u"</div><div class=\"pending_text\">" + what + u"</div></div>\n";
}

std::u16string pendingPanel(const char16_t* title) { return pendingBlock(title, u"Эта панель пока недоступна."); }

std::u16string pendingUtility(const char16_t* title) { return pendingBlock(title, u"Эта страница пока недоступна."); }

}  // namespace

std::u16string buildNoConfigPanel() { return pendingPanel(u"Нет конфигурационного файла"); }
// Until the options list and the templates are built, the panel offers the one command that works already.
std::u16string buildTemplatesPanel() {
  return pendingPanel(u"Шаблоны и параметры терминала") +
         u"<button id=\"add_option\" class=\"command addbutton\">Добавить новый параметр</button>\n";
}
std::u16string buildWorkplace1Panel() { return pendingPanel(u"Экраны и соединения"); }
std::u16string buildWorkplace2Panel() { return pendingPanel(u"Рабочее место 2"); }
std::u16string buildTextConfigPanel() { return pendingPanel(u"Текст конфигурационного файла"); }

void buildTemplateSourceList() {}
void buildConnectionSourceList(bool) {}

std::u16string vxrcStore_page() { return pendingUtility(u"Хранение паролей удаленного управления"); }
std::u16string interfacesUtilityHtml() { return pendingUtility(u"Интерфейсы"); }
std::u16string dhcprangesUtilityHtml() { return pendingUtility(u"Диапазоны адресов DHCP"); }
std::u16string ignorelistUtilityHtml() { return pendingUtility(u"Список терминалов, игнорируемых службой ZAZODI"); }
std::u16string seconddhcpUtilityHtml() { return pendingUtility(u"Поиск DHCP-серверов в сети"); }
std::u16string httpbootUtilityHtml() { return pendingUtility(u"Загрузка по TFTP/HTTP"); }
std::u16string cdbootUtilityHtml() { return pendingUtility(u"Загрузка с CD"); }

void fillInterfacesTable() {}
