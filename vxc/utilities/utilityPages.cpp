// The utility pages of tools mode: their list, their table of builders, and the page shown.
#include "vxc/utilities/utilityPages.h"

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

#include <cstdint>

namespace {

// Builds the list of utilities and the page of the one chosen, both from a single table that ties
// an id and a number to a title and a builder. The shared state is console().currentUtility: the
// list marks the option with that number as selected, and the page lookup calls the builder found
// for it. A pick travels back through the option's utilityID attribute, and the number has to be
// stored before the page is rebuilt, because the builders get no argument.
constexpr const char* kSource = "ui";

struct utilityPage {
  const char16_t* id;
  utilityNumber number;
  const char16_t* title;
  // Takes no argument, so a builder used by several rows, such as serviceUtilityHtml, is told
  // nothing here about which row called it.
  std::u16string (*build)();
};

// In list order; the boot CD page came last and got the number 0.
constexpr utilityPage utilityPages[] = {
    {u"vxrc", passwordStoreUtility, u"Хранение паролей удаленного управления", vxrcStore_page},
    {u"setuppass", setupPasswordUtility, u"Пароль на Setup и HTTPS", setuppassUtilityHtml},
    {u"tftpservice", tftpServiceUtility, u"Служба TFTP", serviceUtilityHtml},
    {u"httpservice", httpServiceUtility, u"Служба HTTP", serviceUtilityHtml},
    {u"httpsservice", httpsServiceUtility, u"Управление сервером по HTTPS", serviceUtilityHtml},
    {u"dhcpservice", dhcpServiceUtility, u"Служба DHCP", serviceUtilityHtml},
    {u"interfaces", interfacesUtility, u"Интерфейсы", interfacesUtilityHtml},
    {u"dhcpranges", dhcpRangesUtility, u"Диапазоны адресов DHCP", dhcprangesUtilityHtml},
    {u"ignorelist", ignoreListUtility, u"Список терминалов, игнорируемых службой ZAZODI", ignorelistUtilityHtml},
    {u"seconddhcp", secondDhcpUtility, u"Поиск DHCP-серверов в сети", seconddhcpUtilityHtml},
    {u"hiddenterminal", hiddenTerminalsUtility, u"Список скрытых терминалов", hiddenterminalUtilityHtml},
    {u"speed", speedTestUtility, u"Тест скорости RDP", speedUtilityHtml},
    {u"versions", versionsUtility, u"Версии терминалов", versionsUtilityHtml},
    {u"groupslist", groupsUtility, u"Список групп терминалов", groupslistUtilityHtml},
    {u"httpboot", httpBootUtility, u"Загрузка по TFTP/HTTP", httpbootUtilityHtml},
    {u"updateImages", updateImagesUtility, u"Файлы для обновления", updateImagesUtilityHtml},
    {u"cdboot", cdBootUtility, u"Загрузка с CD", cdbootUtilityHtml},
};

}  // namespace

std::u16string utilityListHtml() {
  std::u16string html =
      u"<widget type=\"select\" class=\"terminals_widget utility_widget\" id=\"utility_widget\" aria-label=\"Утилиты\">\n";
  // Room for the ten digits of the largest 32-bit value, 4294967295, and the terminating zero.
  char16_t number[11];
  for (const utilityPage& page : utilityPages) {
    uintToWideDecimal(number, page.number);
    markupWriter w;
    w.open(u"option").attr(u"id", page.id).attr(u"utilityID", number);
    w.flag(u"selected", page.number == console().currentUtility);
    html += w.text(page.title).end().raw(u"\n").str();
  }
  html += u"</widget>\n";
  return html;
}

std::u16string buildUtilityPageHtml() {
  const utilityNumber number = console().currentUtility;
  for (const utilityPage& page : utilityPages) {
    // The first row with the number wins, so two rows sharing a number would leave the later page
    // unreachable.
    if (page.number == number) return page.build();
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
  // The interfaces page takes a second step, run after its markup is in the document, so the fill
  // must stay below setContentHtml.
  if (console().currentUtility == interfacesUtility) fillInterfacesTable();
}

void onUtilitySelected(HELEMENT handedOver) {
  const htmlayout::dom::element option(handedOver);
  // The wrapper above holds its own reference by now, so the option stays valid for the attribute
  // read after the handed-over reference is given back.
  if (handedOver) HTMLayout_UnuseElement(handedOver);
  const char16_t* id = option.get_attribute("utilityID");
  if (!id) return;
  const auto number = static_cast<utilityNumber>(wideToInt(id));
  // Leaving here keeps the shown page as it is, including what the user has typed into it.
  if (number == console().currentUtility) return;
  console().currentUtility = number;
  showUtilityPage();
}
