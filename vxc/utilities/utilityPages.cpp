// The utility pages of tools mode: their list, their table of builders, and the page shown.
#include "vxc/utilities/utilityPages.h"

#include <cstdint>

#include "common/textNumbers.h"
#include "common/vxcLog.h"
#include "vxc/page/consoleState.h"
#include "vxc/page/markupWriter.h"
#include "vxc/page/pageElements.h"
#include "vxc/page/pagePieces.h"
#include "vxc/utilities/utilities.h"
#include "vxc/utilities/utilities_cd.h"
#include "vxc/utilities/utilities_network.h"
#include "vxc/utilities/utilities_store.h"
#include "vxc/utilities/utilities_terminals.h"

namespace {

constexpr const char* kSource = "ui";

struct utilityPage {
  const char16_t* id;
  std::uint32_t number;
  const char16_t* title;
  std::u16string (*build)();
};

// In list order; the boot CD page came last and got the number 0.
constexpr utilityPage utilityPages[] = {
    {u"vxrc", 1, u"Хранение паролей удаленного управления", vxrcStore_page},
    {u"setuppass", 2, u"Пароль на Setup и HTTPS", setuppassUtilityHtml},
    {u"tftpservice", 3, u"Служба TFTP", serviceUtilityHtml},
    {u"httpservice", 4, u"Служба HTTP", serviceUtilityHtml},
    {u"httpsservice", 5, u"Управление сервером по HTTPS", serviceUtilityHtml},
    {u"dhcpservice", 6, u"Служба DHCP", serviceUtilityHtml},
    {u"interfaces", 7, u"Интерфейсы", interfacesUtilityHtml},
    {u"dhcpranges", 8, u"Диапазоны адресов DHCP", dhcprangesUtilityHtml},
    {u"ignorelist", 9, u"Список терминалов, игнорируемых службой ZAZODI", ignorelistUtilityHtml},
    {u"seconddhcp", 10, u"Поиск DHCP-серверов в сети", seconddhcpUtilityHtml},
    {u"hiddenterminal", 11, u"Список скрытых терминалов", hiddenterminalUtilityHtml},
    {u"speed", 12, u"Тест скорости RDP", speedUtilityHtml},
    {u"versions", 13, u"Версии терминалов", versionsUtilityHtml},
    {u"groupslist", 15, u"Список групп терминалов", groupslistUtilityHtml},
    {u"httpboot", 16, u"Загрузка по TFTP/HTTP", httpbootUtilityHtml},
    {u"updateImages", 17, u"Файлы для обновления", updateImagesUtilityHtml},
    {u"cdboot", 0, u"Загрузка с CD", cdbootUtilityHtml},
};

constexpr int interfacesUtility = 7;

}  // namespace

std::u16string utilityListHtml() {
  std::u16string html = u"<widget type=\"select\" class=\"terminals_widget utility_widget\" id=\"utility_widget\">\n";
  char16_t number[11];
  for (const utilityPage& page : utilityPages) {
    uintToWideDecimal(number, page.number);
    markupWriter w;
    w.open(u"option").attr(u"id", page.id).attr(u"utilityID", number);
    w.flag(u"selected", page.number == static_cast<std::uint32_t>(console().currentUtility));
    html += w.text(page.title).end().raw(u"\n").str();
  }
  html += u"</widget>\n";
  return html;
}

std::u16string buildUtilityPageHtml() {
  const int number = console().currentUtility;
  for (const utilityPage& page : utilityPages) {
    if (static_cast<int>(page.number) == number) return page.build();
  }
  return u"ERROR";
}

void showUtilityPage() {
  htmlayout::dom::element fill = mainPageElement("div#utility_fill");
  if (!fill) {
    vxcLogError(kSource, __LINE__);
    return;
  }
  setContentHtml(fill, buildUtilityPageHtml());
  fill.update(true);
  if (console().currentUtility == interfacesUtility) fillInterfacesTable();
}

void onUtilitySelected(HELEMENT handedOver) {
  const htmlayout::dom::element option(handedOver);
  if (handedOver) HTMLayout_UnuseElement(handedOver);
  const char16_t* id = option.get_attribute("utilityID");
  if (!id) return;
  const std::int32_t number = wideToInt(id);
  if (number == console().currentUtility) return;
  console().currentUtility = number;
  showUtilityPage();
}
