// The main page: its document head, its body in terminals and tools mode, and the editor's tabs.
#include "vxc/shell/mainPage.h"

#include "common/MAC.h"
#include "common/consoleMessages.h"
#include "common/listViewSettings.h"
#include "common/terminalID.h"
#include "common/versionController.h"
#include "common/vxcLog.h"
#include "platform/win/utf.h"
#include "vxc/editor/editorTabs.h"
#include "vxc/editor/logPane.h"
#include "vxc/editor/optionsDialog.h"
#include "vxc/editor/screens.h"
#include "vxc/editor/templateConnectionFiles.h"
#include "vxc/editor/templatesTab.h"
#include "vxc/editor/terminalDhcpPane.h"
#include "vxc/editor/textConfigTab.h"
#include "vxc/editor/videoPane.h"
#include "vxc/model/terminalTables.h"
#include "vxc/page/consoleState.h"
#include "vxc/page/mainPageRebuild.h"
#include "vxc/page/markupWriter.h"
#include "vxc/page/pageElements.h"
#include "vxc/page/pagePieces.h"
#include "vxc/page/skinFiles.h"
#include "vxc/terminals/terminals_list.h"
#include "vxc/utilities/utilityPages.h"

#include <cstring>
#include <functional>
#include <string_view>
#include <vector>

namespace {

constexpr const char* kSource = "ui";

// The main document's style sheets, in the order their rules must override each other.
constexpr const char16_t* mainStyleSheets[] = {
    u"common-body.css",        u"command-button.css", u"main-button.css",      u"main-select.css",
    u"main-tabs.css",          u"video.css",          u"main-logging.css",     u"utility-main.css",
    u"std-menu.css",           u"config-main.css",    u"config-templates.css", u"config-connections.css",
    u"terminals_list_new.css",
};

// The faces are served from the documentation folder's "fonts\" by the resource loading.
constexpr const char* fontFaces = "@font-face\t\n { \n"
                                  "font-family:\"Source Code Pro 4 Varnex\"; \n"
                                  "src: url(SourceCodePro-Regular.ttf); \n } \n"
                                  "@font-face\t\n { \n"
                                  "font-family:\"Source Code Pro Bold 4 Varnex\"; \n"
                                  "src: url(SourceCodePro-Bold.ttf); \n } \n"
                                  "@font-face\t\n { \n"
                                  "font-family:\"fontello\"; \n"
                                  "src: url(fontello.ttf); \n } \n";

struct tooltip {
  const char16_t* id;
  const char16_t* text;
};

constexpr tooltip tooltips[] = {
    {u"terminals-details", u"Настройка терминалов"},
    {u"tools-details", u"Утилиты"},
    {u"menu_details", u"Настройка колонок"},
    {u"BOOT_USB-details", u"Загрузочный USB диск для x86 и x64 (UEFI)"},
    {u"BOOT_pi-details", u"Загрузочная SD карта для Raspberry Pi"},
    {u"error_curr", u"Не проходит контроль текущей версией."},
    {u"error_ver", u"Не проходит контроль версией терминала."},
    {u"X86", u"x86 терминал"},
    {u"uefi", u"UEFI терминал"},
    {u"pi", u"Raspberry Pi терминал"},
    {u"win", u"Windows компьютер"},
    {u"config", u"Есть индивидуальный конфигурационный файл"},
    {u"config_broken", u"Неверный индивидуальный конфигурационный файл"},
    {u"noconfig", u"Нет индивидуального конфигурационного файла"},
    {u"cdrom", u"Загрузочный CD-ROM"},
    {u"usb", u"Загрузочный USB"},
    {u"config_error", u"Индивидуальный конфигурационный файл несовместим с версией Varnex"},
    {u"group", u"Группа терминалов подсети"},
};

struct contextMenuItem {
  const char16_t* id;  // null: a separating caption
  const char16_t* text;
};

constexpr contextMenuItem listContextMenu[] = {
    {u"webinterface", u"Открыть web-интерфейс"},
    {u"terminal_vxrc", u"Удаленное управление"},
    {nullptr, nullptr},
    {u"terminal_reboot", u"Перегрузить терминал"},
    {u"mac_copy", u"Копировать MAC в буфер обмена"},
    {nullptr, nullptr},
    {u"terminal_new", u"Добавить терминал"},
    {u"terminal_find", u"Найти терминал"},
    {u"terminal_copyto", u"Копировать конфигурацию в..."},
    {nullptr, nullptr},
    {u"terminal_remove", u"Удалить терминал"},
    {u"terminal_hide", u"Скрыть терминал"},
    {nullptr, nullptr},
};

struct editorTab {
  const char16_t* panel;
  const char16_t* text;
  bool hidden;
  editorTabNumber index;  // the value of shownEditorTab that shows it
};

constexpr editorTab editorTabs[] = {
    {u"panel-noConfig", u"Нет конфигурационного файла", true, noConfigTab},
    {u"panel-templates", u"Терминал", false, templatesTab},
    {u"panel-video", u"Видео", false, videoTab},
    {u"panel-workplace1", u"Экраны", false, screensTab},
    {u"panel-workplace2", u"Рабочее место 2", true, m2ScreensTab},
    {u"panel-text", u"Текст", false, textTab},
    {u"panel-dhcp", u"DHCP", false, dhcpTab},
    {u"panel-logs", u"Логи", false, logsTab},
};

std::u16string listContextMenuHtml() {
  std::u16string html = u"<popup><menu id=\"list_context\">\n";
  for (const contextMenuItem& item : listContextMenu) {
    if (!item.id) {
      html += u"<caption></caption>\n";
      continue;
    }
    html += markupWriter().open(u"li").attr(u"id", item.id).text(item.text).end().raw(u"\n").str();
  }
  html += u"<li>ZAZODI";
  for (int i = 0; i < 23; ++i) html += u"&nbsp;";
  html += u"&gt;<menu><li id=\"DHCPignores\">Игнорирует терминал</li>"
          u"<li id=\"DHCPlistens\">Отвечает терминалу</li></menu></li>\n"
          u"</menu></popup>\n";
  return html;
}

constexpr const char16_t* terminalListHtml =
    u"<widget type=\"select\" class=\"terminals_widget\" id=\"terminals_widget\" aria-label=\"Терминалы\"></widget>\n";

// The add and find row below the terminal list.
std::u16string listControlsHtml() {
  return u"<div class=\"div_h\" style=\"width:max-intrinsic\">"
         u"<button class=\"command addbutton\" id=\"add_terminal\" aria-label=\"Добавить терминал\">Добавить</button>"
         u"<div class=\"div_h\">"
         u"<div id=\"div_nofilter\"><button class=\"command findbutton\" id=\"find_terminal\">Найти</button></div>"
         u"<div id=\"div_filter\" class=\"div_h\" style=\"width:max-intrinsic; display:none\">"
         u"<div><button class=\"command deletebutton justimage\" id=\"delete_filter\">&nbsp;</button></div>"
         u"<div><input type=\"text\" id=\"input_filter\" filter=\"\" maxlength=\"64\" size=\"20\""
         u" style=\"width:10em; margin-top:5px\"></div>"
         u"</div></div></div>\n";
}

std::u16string tooltipsHtml() {
  markupWriter w;
  for (const tooltip& t : tooltips) w.open(u"popup").attr(u"id", t.id).text(t.text).end().raw(u"\n");
  return w.str();
}

// The caption of the terminal whose remote-desktop session the console runs in; that terminal sent the
// version text, so it goes into the page as text like any outside text.
std::u16string versionCaptionText() {
  const consoleState& state = console();
  char version[sizeof state.rdpTerminalVersion + 1] = {};
  std::memcpy(version, state.rdpTerminalVersion, sizeof state.rdpTerminalVersion);
  return versionCaption(version, MAC(state.rdpTerminalMac));
}

}  // namespace

void loadMainDocument() {
  // What lies below the shell builds this page anew through the seam.
  setMainPageBuilder(buildMainPage);
  std::string document = "<html>\n<head>\n<style>\n";
  document += fontFaces;
  for (const char16_t* sheet : mainStyleSheets) document += readSkinFile(sheet);
  document += "</style>\n<menu></menu>\n</head>\n<body>\n</body>\n</html>\n";
  const HWND window = vxapp::mainWindow();
  HTMLayoutLoadHtml(window, reinterpret_cast<const std::uint8_t*>(document.data()),
                    static_cast<unsigned>(document.size()));
  htmlayout::dom::element menu = mainPageElement("menu");
  if (menu) setContentHtml(menu, editContextMenusHtml());
}

std::u16string buildModeButton(consoleModeNumber mode, const char16_t* name) {
  // The class stays unquoted, as the page has always written it.
  markupWriter w(u"<div>");
  w.open(u"BUTTON").rawAttrs(mode == console().consoleMode ? u" class=currentmode" : u" class=mainbutton");
  // The button is named by its tooltip; its picture only draws it.
  w.attr(u"id", name).single(u"img").attr(u"src", name + std::u16string(u".png")).attr(u"alt", u"");
  return w.attr(u"titleid", name + std::u16string(u"-details")).end().raw(u"</div>\n").str();
}

// ---- the main page ----

namespace {

// The editor's tabs with the tab `shown` chosen (none when no tab has that number), made for the terminal `t`
// (none: the MAC its no-configuration page names left empty).
std::u16string terminalTabsHtml(int shown, const terminal* t) {
  std::u16string html = u"<div id=\"main_tabs\" class=\"tabs\" tlgID=\"0\">\n<div class=\"strip\">\n";
  for (const editorTab& tab : editorTabs) {
    markupWriter w;
    w.open(u"div").attr(u"panel", tab.panel);
    if (tab.hidden) w.attr(u"style", u"display:none");
    html += w.flag(u"selected", tab.index == shown).text(tab.text).end().raw(u"\n").str();
  }
  html += u"</div>\n";

  auto panel = [&](const char16_t* name, const char16_t* style, const std::u16string& content) {
    markupWriter w;
    w.open(u"div").attr(u"name", name);
    if (style) w.attr(u"style", style);
    for (const editorTab& tab : editorTabs)
      w.flag(u"selected", tab.index == shown && std::u16string_view(tab.panel) == name);
    html += w.raw(content).end().raw(u"\n").str();
  };
  std::u16string dhcp, logs;
  buildDhcpPanel(dhcp);
  buildLogsPanel(logs);
  panel(u"panel-noConfig", u"flow:horizontal", buildNoConfigPanel(t));
  panel(u"panel-video", u"flow:horizontal", std::u16string());
  panel(u"panel-templates", u"flow:horizontal", buildTemplatesPanel());
  panel(u"panel-workplace1", nullptr, buildWorkplace1Panel());
  panel(u"panel-workplace2", nullptr, buildWorkplace2Panel());
  panel(u"panel-text", nullptr, buildTextConfigPanel());
  panel(u"panel-dhcp", nullptr, dhcp);
  panel(u"panel-logs", nullptr, logs);
  html += u"</div>\n";

  html += u"<div class=\"version div_h\">Версия:&nbsp;";
  html += optionsDialog_versionSelectHtml(nullptr, u"options_version");
  html += u"</div>\n";
  return html;
}

}  // namespace

std::u16string buildTerminalTabs() { return terminalTabsHtml(console().shownEditorTab, currentTerminal); }

namespace {

// The left column's head (div#col_table): the mode buttons, and in terminals mode the list settings button.
std::u16string columnHeadHtml(bool inTerminals) {
  std::u16string html = u"<div class=\"div_h\" style=\"width:min-intrinsic\">\n";
  html += buildModeButton(terminalsMode, u"terminals");
  html += buildModeButton(toolsMode, u"tools");
  if (installedVersions.countKindB() > 0) html += buildModeButton(bootMediaButtonsMode, u"BOOT_USB");
  if (installedVersions.countKindA() > 0) html += buildModeButton(bootMediaButtonsMode, u"BOOT_pi");
  html += u"</div>\n";
  if (inTerminals) {
    html += u"<div class=\"menu_div\"><button type=\"menu\" id=\"menu_terminals\" class=\"menu_btn\""
            u" align-popup=\"left\" title=\"Настройка колонок\"><div class=\"icon_menu\">$</div>"
            u"<menu class=\"checkmenu\" style=\"text-align:left\"></menu></button></div>\n";
  }
  return html;
}

// What the left column shows below the version caption after the terminal list (in terminals mode) or in its
// place (in tools mode).
std::u16string besideListHtml(bool inTerminals) {
  return inTerminals ? listControlsHtml() + listContextMenuHtml() : utilityListHtml();
}

// The right column: the editor's tabs, or the utility page's place (showUtilityPage fills it: the page is
// built once).
std::u16string rightColumnHtml(bool inTerminals) {
  if (inTerminals) return buildTerminalTabs();
  return u"<div id=\"utility_fill\" style=\"height:100%%;\"></div>";
}

// The editor's tabs, held out of the page while the utilities are shown in their place, and a hash of the markup
// the editor in the page was last made from, whichever tab it showed (the tab chosen since is the one the
// console notes as shown) and whichever terminal it was made for (the selection that follows loads the current
// one into them as into an editor just made, the MAC of the no-configuration page included). The tabs come back
// when the editor would be made from the same markup: the browser puts back the elements it kept aside instead
// of taking some 70 kB of markup again.
std::vector<htmlayout::dom::element> keptEditor;
size_t editorMarkup = 0;

size_t editorMarkupHash() { return std::hash<std::u16string_view>{}(terminalTabsHtml(-1, nullptr)); }

// Writes the editor's tabs into the right column: the kept ones when they were made from the same markup, made
// again otherwise.
void showEditor(htmlayout::dom::element& right) {
  const size_t hash = editorMarkupHash();
  std::vector<htmlayout::dom::element> kept = std::move(keptEditor);
  keptEditor.clear();
  if (!kept.empty() && hash == editorMarkup) {
    right.set_text(u"");
    bool back = true;
    for (unsigned i = 0; back && i < kept.size(); ++i) back = right.insert(kept[i], i);
    if (back) {
      // As an editor just made: no terminal loaded (the selection loads the current one) and the video pane,
      // which its terminal fills, empty.
      htmlayout::dom::element tabs = right.find_first("div#main_tabs");
      htmlayout::dom::element video = right.find_first("div[name=panel-video]");
      if (tabs) tabs.set_attribute("tlgID", u"0");
      if (video) video.set_text(u"");
      return;
    }
  }
  kept.clear();
  setContentHtml(right, buildTerminalTabs());
  editorMarkup = hash;
}

// Takes the editor's tabs out of the right column and holds them (none when one of them would not come out).
void holdEditor(htmlayout::dom::element& right) {
  keptEditor.clear();
  for (unsigned i = 0; i < right.children_count(); ++i) keptEditor.push_back(right.child(i));
  for (htmlayout::dom::element& e : keptEditor) {
    if (!e.detach()) {
      keptEditor.clear();
      return;
    }
  }
}

// The terminals mode's content once its page is in place: the list, the editor with the current terminal, the
// source lists and the log pane.
void fillTerminalsMode() {
  uiTerminals::rebuildVisible(uiListSettings);
  currentTerminal = uiTerminals::current();
  if (!currentTerminal) vxcLogError(kSource, __LINE__);
  buildColumnsMenu();
  terminals_list::rebuild();
  terminals_list::findItem(currentTerminal);
  buildTemplateSourceList();
  buildConnectionSourceList(false);
  buildConnectionSourceList(true);
  refreshLogPane();
  htmlayout::dom::element root = mainRoot();
  if (root) root.update(true);
}

}  // namespace

void buildMainPage() {
  const bool inTerminals = console().consoleMode == terminalsMode;
  std::u16string html = u"<frameset class=\"main_split\" cols=\"*\"><div class=\"main_frame div_h\">\n"
                        u"<div style=\"width:max-intrinsic;\">\n"
                        u"<div id=\"col_table\" class=\"div_h\">\n";
  html += columnHeadHtml(inTerminals);
  html += u"</div>\n";
  html += markupWriter()
              .open(u"b")
              .attr(u"id", u"ver_caption")
              .attr(u"class", u"ver_caption")
              .text(versionCaptionText())
              .finish();
  html += u"\n";
  if (inTerminals) html += terminalListHtml;
  html += besideListHtml(inTerminals);
  html += u"</div>\n<splitter id=\"splitter\"></splitter>\n<div style=\"width:100%%\">";
  html += rightColumnHtml(inTerminals);
  html += u"</div></div></frameset>\n";
  html += tooltipsHtml();
  html += u"</body>\n</html>\n";

  htmlayout::dom::element body = mainPageElement("body");
  if (!body) {
    vxcLogError(kSource, __LINE__);
    return;
  }
  terminals_list::setAside();
  if (inTerminals) {
    // A new editor: one held from before is not that editor any more.
    keptEditor.clear();
    editorMarkup = editorMarkupHash();
  }
  setContentHtml(body, html);
  body.update(true);

  if (inTerminals) fillTerminalsMode();
  else showUtilityPage();
}

namespace {
// A mode switch gives the focus to the list of the mode now shown: the button that switched is made again with
// the column's head, and the keys go on in what the user now sees.
void focusModeList(consoleModeNumber mode) {
  if (htmlayout::dom::element l = mainPageElement(mode == terminalsMode ? "widget#terminals_widget"
                                                                        : "widget#utility_widget"))
    l.set_state(STATE_FOCUS, 0, false);
}
}  // namespace

void showMainMode(consoleModeNumber mode) {
  consoleState& s = console();
  const bool toTerminals = mode == terminalsMode;
  using htmlayout::dom::element;
  // The page's frame as buildMainPage makes it: the left column (its head, the version caption, the terminal
  // list and what stands beside it), the splitter and the right column.
  element list = mainPageElement("widget#terminals_widget");
  element head = mainPageElement("div#col_table");
  element caption = mainPageElement("b#ver_caption");
  element column = caption ? caption.parent() : element();
  element frame = column ? column.parent() : element();
  const unsigned frameKids = frame ? frame.children_count() : 0;
  element right = frameKids > 0 ? frame.child(frameKids - 1) : element();
  const bool inPlace = mode != s.consoleMode && (mode == terminalsMode || mode == toolsMode) && list && head &&
                       column && list.parent() == column && head.parent() == column && right && right != column &&
                       (list.get_attribute("hidden") != nullptr) == toTerminals;
  s.consoleMode = mode;
  if (!inPlace) {
    buildMainPage();
    focusModeList(mode);
    return;
  }
  if (!toTerminals) terminals_list::hide();
  setContentHtml(head, u"\n" + columnHeadHtml(toTerminals));
  caption.set_text(versionCaptionText());
  // Below the caption the list stays where it is; what stood beside it goes and the mode's own comes after it.
  const unsigned first = caption.index() + 1;
  for (unsigned i = column.children_count(); i-- > first;) {
    element e = column.child(i);
    if (e && e != list) e.destroy();
  }
  // Only elements go in: a line break between them would stay behind at the next switch, which takes out the
  // elements only.
  std::u16string beside;
  auto add = [&](std::u16string piece) {
    while (!piece.empty() && piece.back() == u'\n') piece.pop_back();
    beside += piece;
  };
  if (toTerminals) {
    add(listControlsHtml());
    add(listContextMenuHtml());
  } else {
    add(utilityListHtml());
  }
  list.set_html(vxutf::toUtf8(beside), SOH_INSERT_AFTER);
  if (toTerminals) {
    showEditor(right);
  } else {
    holdEditor(right);
    setContentHtml(right, rightColumnHtml(false));
  }
  frame.update(true);
  if (toTerminals) fillTerminalsMode();
  else showUtilityPage();
  focusModeList(mode);
  if (!toTerminals) {
    // The utilities go to the page now; the hidden list's rows are noted after, in the same turn.
    HTMLayoutUpdateElementEx(frame, REDRAW_NOW);
    terminals_list::noteHidden();
  }
}
