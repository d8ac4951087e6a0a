// Utility pages 11 (hidden terminals), 13 (terminal versions) and 15 (terminal groups).
#include "vxc/utilities/utilities_terminals.h"

#include "common/MAC.h"
#include "common/consoleMessages.h"
#include "common/deleteTree.h"
#include "common/fileio.h"
#include "common/groups.h"
#include "common/ipv4Text.h"
#include "common/specLoad.h"
#include "common/textCompare.h"
#include "common/textCopy.h"
#include "common/textEncoding.h"
#include "common/textNumbers.h"
#include "common/versionController.h"
#include "common/vxcLog.h"
#include "platform/htmlayout/input.h"
#include "platform/win/files.h"
#include "platform/win/msgbox.h"
#include "platform/win/writeFailure.h"
#include "vxc/editor/optionsDialog.h"
#include "vxc/model/loadEverything.h"
#include "vxc/model/terminal.h"
#include "vxc/model/terminalTables.h"
#include "vxc/page/consoleState.h"
#include "vxc/page/droppedLinesQuestion.h"
#include "vxc/page/mainPageRebuild.h"
#include "vxc/page/markupWriter.h"
#include "vxc/page/pageElements.h"
#include "vxc/page/pagePieces.h"
#include "vxc/page/saveFailureBox.h"
#include "vxc/terminals/terminalCommands.h"
#include "vxc/terminals/terminals_list.h"
#include "vxc/utilities/utilityPages.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

using htmlayout::dom::element;

namespace {

// Builds the markup of three console pages and carries out their buttons: returning hidden
// terminals to the list, ticking terminals by version and changing it, and editing terminal
// groups. Page and code meet in element ids and attributes: the builders write tlgID, version and
// groupid into the markup, and the handlers read them back to find the terminal or group. The
// hidden and version handlers write to the terminal's files and then rebuild the page. Group edits
// wait in the page, in editor() and in console().groupsChanged until saveGroupsList has checked
// them all and stored the list; only then does it delete what belonged to dropped groups.
constexpr const char* kSource = "utilities";

void reportError(int line) { vxcLogError(kSource, line); }

// The low byte of each character, as the version texts of the files are kept.
std::string lowBytes(const std::u16string& text) {
  std::string out;
  for (char16_t c : text) out += char(static_cast<unsigned char>(c & 0xFF));
  return out;
}

int box(const std::u16string& text, const char16_t* caption, unsigned flags) {
  return vxwin::messageBox(vxapp::mainWindow(), text, caption, flags);
}

// A decimal group number of an attribute: digits only (characters above 126 read as "?"), else 0.
std::uint32_t readNumber(const std::u16string& text) {
  // The parse must use up the whole text, so "12" gives 12 while "12a" and "-3" give 0. Callers
  // take 0 for "no group", so a bad attribute cannot name a real one.
  std::u16string ascii;
  for (char16_t c : text) ascii += c > 126 ? u'?' : c;
  std::int32_t value = 0;
  const char16_t* end = nullptr;
  if (!parseIntWide(ascii.c_str(), &value, &end) || (end && *end) || value < 0) return 0;
  return std::uint32_t(value);
}

}  // namespace

// ================================================================ hidden terminals

void hiddenTerminalRowsHtml(std::u16string& out) {
  terminalTable& all = uiTerminals::all();
  for (std::int32_t i = 0; i < all.count(); ++i) {
    terminal* t = all.entry(i);
    // A null entry ends the loop rather than being skipped; the rows appended before it stay in
    // out.
    if (!t) {
      reportError(__LINE__);
      return;
    }
    // Terminals with a special MAC stay out of the page even when hidden, so saveHiddenList is not
    // offered them.
    if (!t->isHidden() || t->mac.isSpecial()) continue;
    std::u16string name;
    terminalID::displayName(t->mac, name);
    markupWriter w;
    // tlgID carries the MAC as colon text, and saveHiddenList finds the terminal by it again; the
    // visible text is only the display name. Each box starts ticked, so an unticked one means
    // "show this terminal again".
    w.open(u"tr").open(u"td").open(u"button").attr(u"type", u"checkbox").attr(u"tlgID", t->mac.colonText());
    out += w.flag(u"checked").text(name).end().end().end().raw(u"\n").str();
  }
}

std::u16string hiddenterminalUtilityHtml() {
  std::u16string html =
      u"<div class=\"utility_header\">Список скрытых терминалов</div>\n"
      u"<div class=\"utility_contents\" style=\"height:100%\">Для того, чтобы вернуть терминал в общий список "
      u"терминалов, уберите галку с соответствующего МАКа и сохраните список.<br/>\n"
      u"<table class=\"max_table\" id=\"hidden_list\">\n";
  hiddenTerminalRowsHtml(html);
  html += u"</table><br/>\n<div class=\"div_h\"><button class=\"command savebutton\" id=\"saveHiddenList\">Сохранить "
          u"список</button><button class=\"command cancelbutton\" id=\"restoreHiddenList\">Восстановить "
          u"список</button></div>\n</div>\n";
  return html;
}

// Unhides the terminal of each unticked box and saves that at once, one terminal at a time. A
// failure does not stop the loop: its MAC is gathered in kept, and one box names all the failures
// at the end.
void saveHiddenList() {
  element table = findInMainPage("table#hidden_list", kSource, __LINE__);
  if (!table) return;
  bool found = false;
  std::u16string kept;
  for (element box : findAll(table, "button[type=\"checkbox\"]")) {
    if (isChecked(box)) continue;
    const std::u16string mac = box.attribute("tlgID");
    terminal* t = findTerminalByMACText(mac.c_str());
    // The page holds MAC texts, not pointers, so a terminal that is no longer found is passed over
    // without a message.
    if (!t) continue;
    found = true;
    // saveHidden takes no argument and works from the terminal itself, so the flag has to change
    // before the call and be put back if it fails.
    t->setHidden(false);
    if (!t->saveHidden()) {
      // The "hidden" file stayed, so the terminal would be hidden again at the next start: it stays hidden now.
      reportError(__LINE__);
      t->setHidden(true);
      kept += u"\n" + mac;
    }
  }
  if (!kept.empty()) box(u"Не удалось вернуть в общий список терминалы:" + kept, u"Ошибка", vxwin::MB_OK);
  // found is set for failures too: the rebuild then gives a terminal that stayed hidden its tick
  // back, so the page agrees with the terminals again.
  if (found) showUtilityPage();
}

// ================================================================ terminal versions

namespace {

std::u16string shownVersion(const terminal& t) {
  // The suffix marks a version for which no plugin is found: "2.5" without one is shown as "2.5
  // (?)". This shown text, suffix included, goes into both the row's version attribute and the
  // select's options, so selectVersion can match one with the other. Changing it in one place only
  // would break the ticking.
  std::u16string shown = bytesToWide(t.version);
  if (!shown.empty() && !findSpecPlugin(t.version)) shown += u" (?)";
  return shown;
}

// Whether an attribute's characters match the 8-bit text by their low bytes.
bool sameLowBytes(const std::u16string& attribute, const char* text) {
  // The lengths are compared first, which also keeps the loop within text. An empty text therefore
  // matches only an empty attribute, which is how rows without a version are found.
  if (attribute.size() != std::strlen(text)) return false;
  for (std::size_t i = 0; i < attribute.size(); ++i)
    if (static_cast<unsigned char>(attribute[i] & 0xFF) != static_cast<unsigned char>(text[i])) return false;
  return true;
}

// The text a select shows, or false after an internal error.
bool selectCaption(const char* selector, std::u16string& out, int line) {
  // The caller's line number is passed on, so a report points at the handler that asked and not at
  // this shared helper.
  element select = findInMainPage(selector, kSource, line);
  if (!select) return false;
  htmlayout::input::focus(select.get_element_hwnd(), select.get_element_uid());
  element caption = select.find_first("caption");
  // The caption child holds the text the user sees; the select's value stands in when there is no
  // such child.
  out = caption ? caption.text() : select.get_value();
  return true;
}

}  // namespace

void versionRowsHtml(std::u16string& out, std::vector<std::u16string>& seen) {
  terminalTable& all = uiTerminals::all();
  for (std::int32_t i = 0; i < all.count(); ++i) {
    terminal* t = all.entry(i);
    if (!t) {
      reportError(__LINE__);
      return;
    }
    // Special MACs are left out, so the version buttons, which work on the rows of this table, do
    // not reach them.
    if (t->mac.isSpecial()) continue;
    const std::u16string mac = t->mac.colonText();
    const std::u16string shown = shownVersion(*t);
    // A version comes from the terminal's own hello: the writer escapes it wherever it goes into the page.
    markupWriter w;
    w.open(u"tr").open(u"td").open(u"button").attr(u"type", u"checkbox").attr(u"id", u"versionTerminal");
    w.attr(u"tlgID", mac).attr(u"version", shown).text(mac).end().end();
    // An address of 0 means none is known and is shown as a dash.
    w.element(u"td", t->ip ? ipToWideText(t->ip) : u"-").element(u"td", shown.empty() ? u"Без версии" : shown);
    out += w.end().raw(u"\n").str();
    // Collects each shown version once for the select. Terminals without a version are left out,
    // because the page adds its own fixed option for them.
    if (!shown.empty() && std::find(seen.begin(), seen.end(), shown) == seen.end()) seen.push_back(shown);
  }
  // The rows stay in the order of the terminal table; only the version list is sorted, so the
  // select does not depend on that order.
  std::sort(seen.begin(), seen.end());
}

std::u16string versionsUtilityHtml() {
  // The new rows come without ticks, so the count must start from 0 as well; changeToVersion
  // relies on it to refuse an empty choice.
  console().tickedTerminals = 0;
  std::u16string html =
      u"<div class=\"utility_header\">Версии терминалов</div>\n"
      u"<div class=\"utility_contents\" style=\"height:100%\">\n"
      u"<table id=\"terminalsVersions_list\" class=\"terminalsVersions_table table_max\" cellspacing=\"0\" "
      u"fixedrows=\"1\">\n<tr><th>MAC</th><th>IP</th><th>Version</th></tr>\n";
  std::vector<std::u16string> seen;
  versionRowsHtml(html, seen);
  html += u"</table><br/><br/>\n<div class=\"div_h\" style=\"height:2em\"><button id=\"selectVersion\" "
          u"class=\"command border\" style=\"width:20em\">Выбрать терминалы с "
          u"версией:&nbsp;&nbsp;&nbsp;</button><select id=\"version_change_from\" style=\"width:8em\">";
  // The select starts on the second installed version (index 1) if some terminal has it. With
  // installed versions "A" and "B", "B" is preselected when a row shows "B"; a row showing "B (?)"
  // does not count.
  std::u16string preferred;
  if (installedVersions.count() > 1) {
    const char16_t* second = installedVersions.getNameW(1);
    if (second) preferred = second;
  }
  bool anySelected = false;
  for (const std::u16string& v : seen) {
    const bool selected = !preferred.empty() && v == preferred && !anySelected;
    anySelected = anySelected || selected;
    html += markupWriter().open(u"option").attr(u"value", v).flag(u"selected", selected).text(v).end().str();
  }
  // The option for terminals without a version is selected only when no other option was, so the
  // select starts with exactly one selected.
  html += std::u16string(u"<option value=\"noversion\"") + (anySelected ? u"" : u" selected") +
          u">Без версии</option></select> <button id=\"selectAllVersions\" class=\"command border\">Выбрать "
          u"все</button><button id=\"selectNoneVersions\" class=\"command border\">Очистить все</button></div>\n"
          u"<div class=\"div_h\" style=\"height:2em\"><button id=\"changeToVersion\" class=\"command border\" "
          u"style=\"width:20em\">Изменить версию терминалов на:</button>";
  html += optionsDialog_versionSelectHtml(findSpecPlugin(defaultSpecVersion), u"version_change_to");
  html += u"&nbsp;<button type=\"checkbox\" id=\"restartChangedVersions\">Перегрузить терминалы при смене "
          u"версии</button></div>\n</div>\n";
  return html;
}

// Ticks the rows whose version attribute matches and unticks the others, counting the ticks anew.
// The text "all" ticks every row, and an empty text ticks the rows without a version.
void tickTerminalsByVersion(const char* version) {
  consoleState& s = console();
  // Cleared before the early return, so a missing table leaves a count of 0 and not the old one.
  s.tickedTerminals = 0;
  element table = findInMainPage("table#terminalsVersions_list", kSource, __LINE__);
  if (!table || !version) return;
  const bool all = std::strcmp(version, "all") == 0;
  for (element box : findAll(table, "button[type=\"checkbox\"]")) {
    if (all || sameLowBytes(box.attribute("version"), version)) {
      box.set_state(STATE_CHECKED, 0, true);
      ++s.tickedTerminals;
    } else {
      box.set_state(0, STATE_CHECKED, true);
    }
  }
}

void selectAllVersions() { tickTerminalsByVersion("all"); }

void selectNoneVersions() {
  element table = findInMainPage("table#terminalsVersions_list", kSource, __LINE__);
  if (!table) return;
  for (element box : findAll(table, "button[type=\"checkbox\"]")) box.set_state(0, STATE_CHECKED, true);
  console().tickedTerminals = 0;
}

// Works from the text shown in the select, not from the option's value, since the rows carry the
// same shown text. The caption for "no version" is turned into the empty string their attribute
// holds.
void selectVersion() {
  std::u16string shown;
  if (!selectCaption("select#version_change_from", shown, __LINE__)) return;
  if (wstrEqualNoCase(shown.c_str(), u"Без версии")) tickTerminalsByVersion("");
  else tickTerminalsByVersion(lowBytes(shown).c_str());
}

// Writes or clears one terminal's version and, if asked, sends it the restart command. With
// failure given, the reason of a failed write goes there and the caller shows it; with null, a box
// is shown here. An unknown MAC returns false and leaves failure empty, which changeToVersion uses
// to tell the two cases apart.
bool setTerminalVersion(const char16_t* macText, const char* version, bool restart, std::u16string* failure) {
  MAC mac;
  terminal* t = macText && mac.parseWide(macText, u':') ? uiTerminals::findByMAC(mac) : nullptr;
  if (!t) {
    reportError(__LINE__);
    return false;
  }
  bool written = true;
  if (version && *version) {
    // The version is cut to what fits into these 16 bytes; a longer text is shortened, not
    // refused.
    char cut[16];
    copyBounded(cut, version);
    written = t->terminalID::setVersion(cut);
  } else {
    written = t->clearVersion();
  }
  if (!written) {
    // The terminal keeps what its folder holds, and it restarts only on a version it has got.
    const int error = errno;
    std::u16string path;
    t->filePath(path, "version");
    const std::u16string file = vxfs::fromUtf8(vxfs::nativePath(path));
    if (failure) *failure = file + u": " + writeFailureReason(error);
    else showWriteFailureBox(u"файл " + file, error, u"Версия терминала не изменена.");
    // The failed call may have left the new version in memory, so the terminal is read again from
    // its folder.
    t->terminalID::load();
    return false;
  }
  // 255.255.255.255 would be a broadcast: like 0, no address of one terminal.
  if (restart && t->ip != 0 && t->ip != 0xFFFFFFFFu) sendTerminalCommand(t->ip, nullptr, 0);
  return true;
}

// Sets the chosen version on each ticked terminal after one question to the user. A failed write
// does not stop the others: the failures are gathered in failed and shown together after the
// rebuild.
void changeToVersion() {
  consoleState& s = console();
  if (s.tickedTerminals == 0) {
    box(u"Не выбрано ни одного терминала.", u"Varnex", vxwin::MB_OK);
    return;
  }
  std::u16string shown;
  if (!selectCaption("select#version_change_to", shown, __LINE__)) return;
  // An empty version makes setTerminalVersion clear the terminal's version instead of writing one.
  const std::string version = shown == u"Без версии" ? std::string() : lowBytes(shown);
  element restartBox = findInMainPage("button#restartChangedVersions", kSource, __LINE__);
  if (!restartBox) return;
  // Read before the question and before the rebuild, which replaces this checkbox along with the
  // rest of the page.
  const bool restart = isChecked(restartBox);
  char question[256];
  // The last digit of the count chooses the wording: 1 and 21 take the first text, 5 and 20 the
  // second. snprintf cuts the question at the size of the buffer.
  std::snprintf(question, sizeof question,
                std::abs(s.tickedTerminals % 10) == 1 ? "Установить на %d терминале версию %s?"
                                                      : "Установить на %d терминалах версию %s?",
                int(s.tickedTerminals), vxfs::toUtf8(shown).c_str());
  if (vxwin::messageBoxA(vxapp::mainWindow(), question, "Varnex", vxwin::MB_OKCANCEL) != vxwin::IDOK) return;
  element table = findInMainPage("table#terminalsVersions_list", kSource, __LINE__);
  if (!table) return;
  std::u16string failed;
  for (element box : findAll(table, "button[type=\"checkbox\"]")) {
    if (!isChecked(box)) continue;
    const char16_t* mac = box.get_attribute("tlgID");
    if (!mac) return;
    std::u16string failure;
    if (!setTerminalVersion(mac, version.c_str(), restart, &failure) && !failure.empty()) failed += u"\n" + failure;
  }
  // The loop must be over before the page is rebuilt, as the rebuild replaces the table whose
  // boxes it walks through.
  showUtilityPage();
  s.tickedTerminals = 0;
  // The rebuilt page shows the versions the folders hold; the box names each file that kept its old one.
  if (!failed.empty())
    vxwin::messageBox(vxapp::mainWindow(),
                      u"Невозможно сохранить версию терминалов (их терминалы не перезагружены):" + failed, u"Ошибка",
                      vxwin::MB_OK);
}

// ================================================================ terminal groups

namespace {

// Unsaved state of the groups editor besides console().groupsChanged.
struct groupsEditorState {
  std::vector<std::uint32_t> deletedIds;  // rows deleted since the page was built, in order
  std::vector<std::uint32_t> newIds;      // numbers handed to added rows
  void clear() {
    deletedIds.clear();
    newIds.clear();
  }
};

groupsEditorState& editor() {
  static groupsEditorState state;
  return state;
}

// Forgets the unsaved edits without touching the stored groups. Building the page and restoring it
// both start here, since the fresh page shows the stored list.
void clearEditorState() {
  editor().clear();
  console().groupsChanged = false;
}

// Numbers 1 to 254: a group 255 would stand as FF:FF:FF:FF:FF:FF, which is no valid MAC.
constexpr std::uint32_t lastGroupNumber = 254;

// The all-terminals group is the record with network 0. The search runs from the end, so the last
// such record wins; null means there is none, and the page then shows its block unticked.
const groupRecord* allTerminalsGroup() {
  const std::vector<groupRecord>& table = groups::table();
  for (auto it = table.rbegin(); it != table.rend(); ++it)
    if (it->network == 0) return &*it;
  return nullptr;
}

std::u16string groupsExplanation() {
  return u"<p>Если терминал загружается по сети и не находит индивидуальный конфигурационный файл на сервере, то "
         u"он останавливает работу, сообщает, что терминал не настроен, и требует создать конфигурационный файл "
         u"для этого терминала.</p><p>Это поведение можно изменить. Для группы терминалов в выбранной подсети либо "
         u"вообще для всех терминалов можно создать конфигурационный файл по умолчанию. Создайте группу "
         u"интересующих вас терминалов, а затем в списке терминалов найдите соответствующую строку и создайте "
         u"конфигурацию по умолчанию.</p><p>После этого новый терминал из этой группы будет считаться автоматически "
         u"настроенным: не будет показывать предупреждений, а скачает созданную вами конфигурацию.</p>";
}

constexpr const char16_t* groupConfigTitle = u"Конфигурация по умолчанию";

std::u16string groupRowCellsHtml(const groupRecord& record, const std::u16string& n) {
  markupWriter w;
  w.open(u"td").raw(groupIpEditHtml(record, n)).raw(u"/").raw(groupMaskEditHtml(record, n)).end();
  w.open(u"td").attr(u"align", u"right").raw(groupNameEditHtml(&record, n)).end();
  w.open(u"td");
  // Picture buttons: their titles name them, for a tooltip and for a screen reader.
  const struct {
    const char16_t* kind;
    const char16_t* title;
  } buttons[] = {{u"delete", u"Удалить группу"}, {u"up", u"Поднять группу"}, {u"down", u"Опустить группу"}};
  // Each button carries the group number twice: in its id, such as "group_delete7", and in
  // groupid.
  for (const auto& b : buttons) {
    w.open(u"button").attr(u"id", u"group_" + std::u16string(b.kind) + n);
    w.attr(u"class", u"command " + std::u16string(b.kind) + u"button smallimage").attr(u"groupid", n);
    w.attr(u"handleGroupEvent", u"1").attr(u"title", b.title).end();
  }
  w.open(u"button").attr(u"id", u"group_config" + n).attr(u"class", u"command configbutton smallimage");
  return w.attr(u"groupid", n).attr(u"title", groupConfigTitle).end().end().str();
}

// A number is taken if a stored group has it or a row added since the page was built got it. The
// number of a stored group whose row was deleted stays taken until the save, so a new group cannot
// get the number whose folder that save is about to delete.
bool numberTaken(std::uint32_t n) {
  for (const groupRecord& r : groups::table())
    if (r.number == n) return true;
  const std::vector<std::uint32_t>& added = editor().newIds;
  return std::find(added.begin(), added.end(), n) != added.end();
}

bool parseWholeIPv4(const std::u16string& text, std::uint32_t& address) {
  const char16_t* end = nullptr;
  std::uint32_t parsed = 0;
  if (!parseIPv4Wide(text.c_str(), &parsed, &end) || (end && *end)) return false;
  address = parsed;
  return true;
}

// The folder of a group's pseudo-terminal; false for a number without one.
bool groupFolder(std::uint32_t number, std::u16string& out) {
  MAC mac;
  if (!groupId::fromNumber(number, mac)) return false;
  // Room for 17 characters, six pairs of digits with five dots between them, and the closing zero.
  char16_t dotted[18];
  out = std::u16string(fileio::folder(fileio::terminals)) + mac.toDottedText(dotted) + u"\\";
  return true;
}

// After a save the block of the all-terminals group carries the number the save gave it, so a second save
// from the same page keeps that group (and its folder) instead of numbering it afresh.
void markAllGroupNumber(element block, element box, std::uint32_t number) {
  const std::u16string n = uintToWstring(number);
  // Relies on the order in which groupslistUtilityHtml writes the block: checkbox, name field,
  // configuration button. Putting another element between them would renumber the wrong one.
  element name = box.next_sibling();
  element config = name ? name.next_sibling() : element();
  block.set_attribute("groupid", n.c_str());
  box.set_attribute("groupid", n.c_str());
  if (name) {
    name.set_attribute("groupid", n.c_str());
    // The id has to follow the block's groupid: readAllTerminalsGroup looks the name field up by
    // "name_editValue" plus that attribute, so the next save would not find a field still called
    // "name_editValueall".
    name.set_attribute("id", (u"name_editValue" + n).c_str());
  }
  if (config) {
    config.set_attribute("groupid", n.c_str());
    config.set_attribute("id", (u"group_config" + n).c_str());
  }
}

}  // namespace

std::u16string groupIpEditHtml(const groupRecord& record, const std::u16string& n) {
  markupWriter w;
  w.single(u"input").attr(u"type", u"text").attr(u"id", u"ip_editValue" + n).attr(u"name", u"ipedit");
  w.attr(u"groupid", n).attr(u"handleGroupEvent", u"1").attr(u"maxlength", u"15").attr(u"size", u"15");
  w.attr(u"filter", u"0~9.");
  if (record.network == 0) w.attr(u"class", u"error_ip");
  return w.attr(u"value", ipToWideText(record.network)).endEmpty().str();
}

// The mask is shown as a prefix length, such as 24, but the field has room for the dotted form
// too, and parseGroupRow reads both.
std::u16string groupMaskEditHtml(const groupRecord& record, const std::u16string& n) {
  markupWriter w;
  w.single(u"input").attr(u"type", u"text").attr(u"id", u"mask_editValue" + n).attr(u"name", u"maskedit");
  w.attr(u"groupid", n).attr(u"handleGroupEvent", u"1").attr(u"maxlength", u"15").attr(u"size", u"15");
  return w.attr(u"filter", u"0~9.").attr(u"value", uintToWstring(record.prefix)).endEmpty().str();
}

// With a null record the field is empty and disabled; the all-terminals block uses this while no
// such group exists, with "all" in place of the number.
std::u16string groupNameEditHtml(const groupRecord* record, const std::u16string& n) {
  markupWriter w;
  w.single(u"input").attr(u"type", u"text").attr(u"id", u"name_editValue" + n).attr(u"name", u"nameedit");
  w.attr(u"groupid", n).attr(u"handleGroupEvent", u"1").attr(u"maxlength", u"64").attr(u"size", u"40");
  w.attr(u"filter", u"0~9.-_/\\ a~zA~Zа~яёА~ЯЁ").flag(u"disabled", !record);
  return w.attr(u"value", record ? record->displayName() : u"").endEmpty().str();
}

std::u16string groupRowHtml(const groupRecord& record, const std::u16string& n) {
  return markupWriter().open(u"tr").attr(u"groupid", n).raw(groupRowCellsHtml(record, n)).end().raw(u"\n").str();
}

// Builds the page from the stored groups and drops edits not yet saved. Groups with a network
// become table rows in stored order; the one with network 0 goes into the block below the table,
// which stands there even without such a group.
std::u16string groupslistUtilityHtml() {
  clearEditorState();
  std::u16string html =
      u"<div class=\"utility_header\">Список групп терминалов</div>\n<div class=\"utility_contents\">";
  html += groupsExplanation();
  html += u"\n<table id=\"groups_editor\" class=\"selectable_grid\" cellspacing=\"3\">\n<tr align=\"center\"><td><b>"
          u"Подсеть</b></td><td><b>Наименование</b></td><td></td></tr>\n";
  for (const groupRecord& r : groups::table())
    if (r.network != 0) html += groupRowHtml(r, uintToWstring(r.number));
  html += u"</table>\n<br/><div style=\"text-align:left\"><b>Для всех остальных терминалов, которые не попали в группы "
          u"подсетей:</b></div>\n";
  const groupRecord* all = allTerminalsGroup();
  // Without a stored group the block carries the word "all" instead of a number. The save then
  // picks a free number, and markAllGroupNumber puts it in place of the word.
  const std::u16string n = all ? uintToWstring(all->number) : u"all";
  markupWriter w;
  w.open(u"div").attr(u"id", u"groupAll").attr(u"class", u"div_h").attr(u"groupid", n);
  w.open(u"button").attr(u"type", u"checkbox").attr(u"id", u"groupAll_check").attr(u"all", u"1").attr(u"groupid", n);
  w.attr(u"handleGroupEvent", u"1").flag(u"checked", all).raw(u"&nbsp;").end().raw(groupNameEditHtml(all, n));
  w.open(u"button").attr(u"id", u"group_config" + n).attr(u"class", u"command configbutton smallimage");
  w.attr(u"all", u"1").attr(u"groupid", n).attr(u"title", groupConfigTitle).flag(u"disabled", !all).end();
  html += w.end().raw(u"\n").str();
  html += u"<br/><button id=\"addGroup\" class=\"command addbutton\">Добавить группу</button>&nbsp;&nbsp;<button "
          u"id=\"saveGroupsList\" class=\"command savebutton\">Сохранить</button>&nbsp;&nbsp;<button "
          u"id=\"restoreGroupsList\" class=\"command cancelbutton\">Восстановить</button>\n</div>\n";
  return html;
}

// Gives the lowest free number: with 1, 2 and 4 stored and 3 handed to an added row, the result is
// 5. It does not reserve the number, so addGroup has to note it in newIds. 0 means that none is
// left.
std::uint32_t newGroupId() {
  for (std::uint32_t n = 1; n <= lastGroupNumber; ++n)
    if (!numberTaken(n)) return n;
  return 0;
}

void addGroup() {
  element table = findInMainPage("table#groups_editor", kSource, __LINE__);
  if (!table) return;
  const std::uint32_t number = newGroupId();
  if (number == 0) {
    box(u"Вы создали максимально допустимое количество групп. Более 255 групп создать невозможно.", u"Ошибка",
        vxwin::MB_OK);
    return;
  }
  // Noted at once, so that the next added row gets another number although the stored list does
  // not hold this one yet.
  editor().newIds.push_back(number);
  element row = element::create("tr");
  // Index 0 is the heading row, so a new group goes to the top of the list, right below it.
  if (!row || !table.insert(row, 1)) {
    reportError(__LINE__);
    return;
  }
  groupRecord record;
  record.number = number;
  const std::u16string n = uintToWstring(number);
  row.set_attribute("groupid", n.c_str());
  row.set_html(vxfs::toUtf8(groupRowCellsHtml(record, n)));
  row.set_state(STATE_CURRENT, 0, true);
  console().groupsChanged = true;
}

// Takes the row off the page and notes its number; the stored group and its folder stay until
// saveGroupsList. The name field is looked up only to make sure that this is a group's row.
void group_delete(element button) {
  element row = button ? button.select_parent("tr") : element();
  element name = row ? row.find_first("input[name=nameedit]") : element();
  if (!name) {
    reportError(__LINE__);
    return;
  }
  // The number has to be read before the row is destroyed, as it stands only in the row's
  // attribute.
  editor().deletedIds.push_back(readNumber(row.attribute("groupid")));
  row.destroy();
}

namespace {

void moveGroupRow(element button, bool up) {
  element row = button ? button.select_parent("tr") : element();
  element table = row ? row.select_parent("table") : element();
  if (!table) {
    reportError(__LINE__);
    return;
  }
  // Index 0 is the heading. A row at index 1 does not move up and the last row does not move down,
  // so the heading stays on top. saveGroupsList reads the rows from top to bottom, so moving them
  // changes the stored order.
  const unsigned index = row.index();
  if (up && index >= 2) table.insert(row, index - 1);
  else if (!up && index + 1 < table.children_count()) table.insert(row, index + 1);
  table.update(true);
}

}  // namespace

void group_up(element button) { moveGroupRow(button, true); }
void group_down(element button) { moveGroupRow(button, false); }

// Reads a mask given as a dotted address or as a number from 1 to 32 and returns the prefix
// length, or 0 if it is neither. record may be null when only the check is wanted, and it is left
// alone on failure.
std::uint32_t parseGroupRow(const std::u16string& maskText, groupRecord* record) {
  std::uint32_t bits = 0;
  std::uint32_t address = 0;
  if (parseWholeIPv4(maskText, address)) {
    const std::uint32_t mask = swapBytes32(address);
    while (bits < 32 && (mask & (0x80000000u >> bits))) ++bits;
  } else {
    std::int32_t value = 0;
    const char16_t* end = nullptr;
    const char16_t* p = maskText.c_str();
    while (*p == u' ') ++p;
    if (!parseIntWide(p, &value, &end)) return 0;
    while (end && *end == u' ') ++end;
    // Blanks around the number are allowed, anything else is not: " 24 " gives 24, "24a" gives 0.
    if (end && *end) return 0;
    if (value == 0) return 0;
    if (value < 1 || value > 32) {
      reportError(__LINE__);
      return 0;
    }
    bits = std::uint32_t(value);
  }
  if (bits && record) record->prefix = bits;
  return bits;
}

// Reads one row into record, or returns false and leaves record as it was. A number of 0, a
// missing field, or an IP or mask that does not parse fails the row; a network of 0 is not refused
// here, since groupFieldsValid checks that first.
bool readGroupRow(element row, groupRecord& record) {
  if (!row) {
    reportError(__LINE__);
    return false;
  }
  const std::uint32_t number = readNumber(row.attribute("groupid"));
  const std::u16string n = uintToWstring(number);
  element ip = row.find_first("input[name=ipedit]");
  // The mask and name fields are found by ids that contain the row's number, so groupid and these
  // ids have to agree.
  element mask = row.find_first("input#mask_editValue%s", vxfs::toUtf8(n).c_str());
  element name = row.find_first("input#name_editValue%s", vxfs::toUtf8(n).c_str());
  std::uint32_t network = 0;
  groupRecord read;
  read.number = number;
  if (number == 0 || !ip || !mask || !name || !parseWholeIPv4(ip.get_value(), network) ||
      !parseGroupRow(mask.get_value(), &read)) {
    reportError(__LINE__);
    return false;
  }
  read.network = network;
  read.name = name.get_value();
  record = read;
  return true;
}

// Removes from the terminal list the group entries whose number is not in keep. A group's entry
// has five bytes FF and its number in the sixth: FF:FF:FF:FF:FF:07 is group 7. Ordinary terminals
// are passed over.
void removeGroupEntries(const std::vector<std::uint32_t>& keep) {
  terminalTable& all = uiTerminals::all();
  for (std::int32_t i = 0; i < all.count();) {
    terminal* t = all.entry(i);
    if (!t) {
      reportError(__LINE__);
      return;
    }
    const MAC& m = t->mac;
    const bool group = m.b[0] == 0xFF && m.b[1] == 0xFF && m.b[2] == 0xFF && m.b[3] == 0xFF && m.b[4] == 0xFF;
    if (!group || std::find(keep.begin(), keep.end(), std::uint32_t(m.b[5])) != keep.end()) {
      ++i;
      continue;
    }
    // The entry leaves the table before it is deleted, and i does not advance, because the next
    // entry then stands at the same index.
    if (!uiTerminals::remove(t)) {
      reportError(__LINE__);
      return;
    }
    // The current terminal must not go on pointing at an object that the next line frees.
    if (currentTerminal == t) currentTerminal = nullptr;
    delete t;
  }
}

namespace {

// The groups a save deletes: the rows deleted on the page and the all-terminals group an unticked box drops.
std::vector<std::uint32_t> droppedGroups(bool allTicked, const std::u16string& allId) {
  const groupsEditorState& state = editor();
  std::vector<std::uint32_t> dropped(state.deletedIds.begin(), state.deletedIds.end());
  // A block that still says "all" reads as 0: there was no stored group, so nothing is dropped for
  // the unticked box.
  if (!allTicked && readNumber(allId) != 0) dropped.push_back(readNumber(allId));
  const auto endOfList = std::find(dropped.begin(), dropped.end(), 0u);
  dropped.erase(endOfList, dropped.end());
  return dropped;
}

// Asks before the dropped groups' configurations are deleted; true when there are none or the user goes on.
bool droppingAgreed(const std::vector<std::uint32_t>& dropped) {
  if (dropped.empty()) return true;
  std::u16string question = u"При сохранении будут удалены следующие конфигурации групп:\n";
  for (std::uint32_t n : dropped) question += groups::nameOf(n) + u"\n";
  question += u"Продолжить?";
  return box(question, u"Varnex", vxwin::MB_OKCANCEL) == vxwin::IDOK;
}

// Every enabled mask and IP field of the table holds a valid value; false (the box shown) at the first that
// does not.
bool groupFieldsValid(element table) {
  for (element mask : findAll(table, "input[name='maskedit']")) {
    if (mask.get_state(STATE_DISABLED)) continue;
    if (parseGroupRow(mask.get_value(), nullptr) == 0) {
      box(u"Ошибочно задана маска группы " + mask.get_value() +
              u".Маска должна быть задана либо числом от 1 до 32, либо IP вида 255.255.255.0",
          u"Ошибка", vxwin::MB_OK);
      return false;
    }
  }
  for (element ip : findAll(table, "input[name='ipedit']")) {
    if (ip.get_state(STATE_DISABLED)) continue;
    std::uint32_t address = 0;
    if (!parseWholeIPv4(ip.get_value(), address) || address == 0) {
      box(u"Ошибочно задан IP группы " + ip.get_value(), u"Ошибка", vxwin::MB_OK);
      return false;
    }
  }
  return true;
}

// Every row of the table into a new list; false (reported) at a row that does not read.
bool readGroupRows(element table, std::vector<groupRecord>& fresh) {
  // Starts at 1 to pass the heading; a row without a groupid is no group and is skipped.
  for (unsigned i = 1; i < table.children_count(); ++i) {
    element row = table.child(i);
    if (!row.get_attribute("groupid")) continue;
    groupRecord record;
    if (!readGroupRow(row, record)) return false;
    fresh.push_back(record);
  }
  return true;
}

// The all-terminals group of the ticked box, with its number (a new one when it has none yet); false (reported)
// when its name field is missing or no number is free.
bool readAllTerminalsGroup(element block, const std::u16string& allId, groupRecord& all) {
  std::uint32_t allNumber = wstrEqualNoCase(allId.c_str(), u"all") ? 0 : readNumber(allId);
  // A new number is taken only when the block has none. Stored groups and added rows count as
  // taken, so it cannot clash with a row of the same save.
  if (allNumber == 0) allNumber = newGroupId();
  element name = block.find_first("input#name_editValue%s", vxfs::toUtf8(allId).c_str());
  if (!name || allNumber == 0) {
    reportError(__LINE__);
    return false;
  }
  all.number = allNumber;
  all.name = name.get_value();
  return true;
}

// Deletes the folders of the dropped groups that the saved list does not hold again.
void deleteDroppedFolders(const std::vector<std::uint32_t>& dropped, const std::vector<std::uint32_t>& kept) {
  for (std::uint32_t n : dropped) {
    std::u16string folder;
    if (std::find(kept.begin(), kept.end(), n) != kept.end() || !groupFolder(n, folder)) continue;
    if (vxfs::exists(folder)) deleteTree(folder.c_str(), false, nullptr);
  }
}

}  // namespace

// Checks and asks everything first, then stores the list, and only after that deletes folders and
// terminal entries. Until groups::save has succeeded, a refusal or an error leaves the stored
// groups and the folders as they were, with the edits still on the page.
void saveGroupsList() {
  consoleState& s = console();
  if (!s.groupsChanged) return;
  element table = findInMainPage("table#groups_editor", kSource, __LINE__);
  element block = findInMainPage("div#groupAll", kSource, __LINE__);
  element allBox = block ? block.find_first("button#groupAll_check") : element();
  if (!table || !allBox) {
    if (block) reportError(__LINE__);
    return;
  }
  const std::u16string allId = block.attribute("groupid");
  const bool allTicked = isChecked(allBox);
  const std::vector<std::uint32_t> dropped = droppedGroups(allTicked, allId);
  if (!droppingAgreed(dropped) || !groupFieldsValid(table)) return;
  // Every row is read into a new list first: a row that does not read leaves the stored groups as they are.
  std::vector<groupRecord> fresh;
  if (!readGroupRows(table, fresh)) return;
  std::uint32_t allNumber = 0;
  if (allTicked) {
    groupRecord all;
    if (!readAllTerminalsGroup(block, allId, all)) return;
    allNumber = all.number;
    // The all-terminals group goes in last, behind the rows of the table; group_config looks for
    // it at the end of the list.
    fresh.push_back(all);
  }
  if (!agreeToDropUnreadLines(u"default.vxc", u"строки с ошибкой", groups::linesNotRead())) return;
  // Kept to be put back, because groups::save takes no list and the new one has to be in
  // groups::table() before the call.
  std::vector<groupRecord> previous = groups::table();
  groups::table() = fresh;
  // Clears an earlier write failure, so that the box below does not give the reason of an older
  // one.
  vxfs::forgetWriteFailure();
  if (!groups::save()) {
    // Nothing was written, so nothing is deleted: the stored groups stay, and the edits stay on the page.
    groups::table() = std::move(previous);
    showSaveErrorBox(fileio::folder(fileio::everyone) + u"default.vxc", u"Список групп не сохранен.");
    return;
  }
  // The numbers that live on, the all-terminals group included. Both clean-up steps below spare
  // them, so a number missing here would lose its entry in the terminal list.
  std::vector<std::uint32_t> kept;
  for (const groupRecord& r : fresh) kept.push_back(r.number);
  deleteDroppedFolders(dropped, kept);
  removeGroupEntries(kept);
  loadGroups();
  // The page is not rebuilt after a save, so the block has to be given its number here.
  if (allTicked) markAllGroupNumber(block, allBox, allNumber);
  editor().clear();
  s.groupsChanged = false;
}

void restoreGroupsList() {
  if (!console().groupsChanged) return;
  clearEditorState();
  showUtilityPage();
}

// Opens the terminal list at the entry that holds the group's default configuration. Unsaved
// changes bring up a question first: cancel stays on the page, yes saves, and no goes on without
// saving, so a group just added is then not found.
void group_config(element button) {
  if (!button) {
    reportError(__LINE__);
    return;
  }
  // Read before the save, which may change the button's attribute. A block that said "all" is
  // therefore still looked up by that word below, and its new number is taken from the stored
  // list.
  const std::u16string id = button.attribute("groupid");
  if (console().groupsChanged) {
    const int answer = box(u"Сохранить изменения в списке групп?", u"Varnex", vxwin::MB_YESNOCANCEL);
    if (answer == vxwin::IDCANCEL) return;
    if (answer == vxwin::IDYES) saveGroupsList();
  }
  std::uint32_t number = 0;
  if (wstrEqualNoCase(id.c_str(), u"all")) {
    const std::vector<groupRecord>& table = groups::table();
    if (!table.empty() && table.back().network == 0) number = table.back().number;
  } else {
    number = readNumber(id);
  }
  MAC mac;
  terminal* t = nullptr;
  if (number < 1 || number > 255) reportError(__LINE__);
  else if (groupId::fromNumber(number, mac)) t = uiTerminals::findByMAC(mac);
  if (!t) {
    box(u"Группа не найдена.", u"Varnex", vxwin::MB_OK);
    return;
  }
  console().consoleMode = terminalsMode;
  currentTerminal = t;
  // The item is looked up only after the rebuild, since it has to belong to the new page.
  rebuildMainPage();
  element item;
  if (terminals_list::findItemByTerminal(item, t)) terminals_list::selectItem(item);
}
