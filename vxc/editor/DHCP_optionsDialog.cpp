/*
 * Runs a modal editor for a set of DHCP options, either the current terminal's or the defaults.
 * Its functions share one state record, which holds a working set, a backup, the selected code and
 * some flags. The page has a table with a row for an option and, below it, an editor for the
 * selected row. Leaving a row or saving reads the controls back into the working set, and saving
 * then writes that set to files. Page events come in through one handler and are routed by kind
 * and element id. The last functions open the editor from the terminal's DHCP pane and refresh it
 * afterwards.
 */
#include "vxc/editor/DHCP_optionsDialog.h"

#include "common/aes_encrypt.h"
#include "common/consoleMessages.h"
#include "common/fileio.h"
#include "common/fstream.h"
#include "common/ipv4Text.h"
#include "common/listViewSettings.h"
#include "common/optionsDHCP.h"
#include "common/textCompare.h"
#include "common/textEncoding.h"
#include "common/textNumbers.h"
#include "common/vxcLog.h"
#include "platform/htmlayout/htmlayout.h"
#include "platform/htmlayout/htmlayout_dom.hpp"
#include "platform/win/files.h"
#include "platform/win/msgbox.h"
#include "platform/win/writeFailure.h"
#include "vxc/editor/terminalDhcpPane.h"
#include "vxc/model/terminal.h"
#include "vxc/page/consoleState.h"
#include "vxc/page/dialogPage.h"
#include "vxc/page/dialogWindow.h"
#include "vxc/page/editMarks.h"
#include "vxc/page/internalErrorBox.h"
#include "vxc/page/markupWriter.h"
#include "vxc/page/notifyCallback.h"
#include "vxc/page/openFileDialog.h"
#include "vxc/page/pageElements.h"
#include "vxc/page/pagePieces.h"
#include "vxc/page/saveFailureBox.h"
#include "vxc/terminals/terminals_list.h"

#include <cstring>
#include <string>

using htmlayout::dom::element;

namespace {

constexpr const char* kSource = "DHCP_optionsDialog";
constexpr char16_t kClass[] = u"VXCDHCPOptions";

// One instance serves every opening of the editor, so values from the previous run are still there
// until editDHCPOptions resets them. The window must not be created before that reset.
struct editorState {
  HWND window = nullptr;
  bool terminalMode = false;
  dhcpOptionSet working;
  dhcpOptionSet backup;
  // The option code whose editor is open: 0 when there is none, dhcpNewOptionCode for an added row
  // that has no number yet.
  std::uint32_t selected = 0;
  bool dirty = false;
  // Set by a successful save. The save also clears `dirty`, so without this flag the caller of
  // editDHCPOptions could not learn that files had changed.
  bool saved = false;
  // Makes dhcpOptionsDialog_applyEditor return at once, so that row events arriving while the
  // window goes down neither read the controls nor show an error box.
  bool closing = false;
};

editorState& state() {
  static editorState s;
  return s;
}

// The line is passed in because __LINE__ has to be expanded at the place that failed, not here.
void report(int line) { vxcLogError(kSource, line); }

// The result may be an empty element, since the editor's controls differ by option type; callers
// test it before use.
element find(const char* selector) { return dialogPage_find(state().window, selector); }

bool foldedEquals(const std::u16string& a, const char16_t* b) { return wstrEqualNoCase(a.c_str(), b); }

// The type names of the new-option form, by type number.
constexpr const char16_t* kTypeNames[8] = {u"",     u"IP-адрес",        u"Список IP-адресов", u"Строка",
                                           u"Байт", u"Слово (2 байта)", u"Длинное",           u"Бинарные данные"};

// The reverse of kTypeNames, used to turn the caption chosen in the form back into a number:
// "Байт" stands at index 4 and gives 4. The search starts at 1 because index 0 holds no name, and
// 0 is the answer for an unknown one.
std::uint32_t typeByName(const std::u16string& name) {
  for (std::uint32_t t = 1; t <= 7; ++t)
    if (foldedEquals(name, kTypeNames[t])) return t;
  return 0;
}

// Lists give one address a line (each becomes an entry of the address list); binary data two hex digits per byte.
std::u16string valueText(const dhcpOption& option) {
  // Fewer than four bytes cannot hold one address, so such a list is shown as empty.
  if (option.type == dhcpTypeIpList && option.length < 4) return u"";
  const char* separator = option.type == dhcpTypeBin ? " " : option.type == dhcpTypeIpList ? "\n" : "";
  return bytesToWide(dhcpOption::format(option, separator));
}

// The id given here is what ties the control to its reader: "u8_editValue" is built by typeEditor
// and looked up again by readEditor, so both must change together. A null `style` or `filter`
// leaves that attribute out.
std::u16string textInput(const char16_t* id, const char16_t* maxLength, const char16_t* size, const char16_t* filter,
                         const std::u16string& value, const char16_t* style = nullptr) {
  markupWriter w;
  w.single(u"input").attr(u"type", u"text").attr(u"handleEvent", u"1").attr(u"id", id).attr(u"maxlength", maxLength);
  w.attr(u"size", size);
  if (style) w.attr(u"style", style);
  if (filter) w.attr(u"filter", filter);
  // Values come from the option files, which any program may have written.
  return w.attr(u"value", value).content().str();
}

std::u16string spanAbove(const char16_t* caption, const std::u16string& control) {
  return std::u16string(u"<span>") + caption + u"</span><br>" + control;
}

// Builds the input for a new address, the list of those already held and the buttons that act on
// it. onButton recognises the buttons by their ids.
std::u16string addressListEditor(const std::u16string& value) {
  std::u16string html = u"<div class=\"div_h\">";
  html += textInput(u"ip_editValue", u"15", u"15", u"0~9.", u"", u"width:10em");
  // "Добавить" here adds an address to the list, and the window's own "Добавить" a new option: a screen reader
  // is told each by what it adds.
  html += u"<div><button id=\"add_ip\" class=\"command noimage\" aria-label=\"Добавить адрес\">Добавить</button>"
          u"</div></div>";
  html +=
      u"<div class=\"div_h\"><widget class=\"dhcp_ip_select\" type=\"select\" id=\"ip_list\" aria-label=\"Список адресов\""
      u" style=\"width:9em\">";
  markupWriter entries;
  for (std::size_t at = 0; at < value.size();) {
    std::size_t end = value.find(u'\n', at);
    if (end == std::u16string::npos) end = value.size();
    entries.element(u"option", std::u16string_view(value).substr(at, end - at));
    at = end + 1;
  }
  html += entries.str();
  html += u"</widget><div style=\"flow:vertical\">"
          u"<div><button id=\"remove_ip\" class=\"command noimage\">Удалить</button></div>"
          u"<div><button id=\"up_ip\" class=\"command noimage\">Вверх</button></div>"
          u"<div><button id=\"down_ip\" class=\"command noimage\">Вниз</button></div></div></div>";
  return html;
}

// The text is read-only to the user; new data comes in through binaryFromFile. The value is
// written both as attribute and as content, and binaryFromFile likewise updates value and
// attribute together.
std::u16string binaryEditor(const std::u16string& value) {
  markupWriter w;
  w.open(u"plaintext").attr(u"id", u"bin_editValue").attr(u"handleEvent", u"1").flag(u"readonly");
  w.attr(u"style", u"width:15em;height:8em").attr(u"value", value).text(value).end();
  std::u16string html = w.str();
  html += u"<div class=\"div_h\"><span style=\"margin-top:10px\">Выбрать файл:</span>"
          u"<div style=\"width:2em\"><button id=\"binarySelect\" class=\"command border\">...</button></div></div>";
  return html;
}

// Two fields: the password is typed into pass_editValue, and onEditChange puts its hash into the
// read-only str_editValue. The second carries the id that readString looks for, so the option
// receives the hash text and not the password.
std::u16string passwordEditor(const std::u16string& value) {
  std::u16string html = u"<div class=\"div_h\"><div style=\"width:12em\"><span>Установить<br>новый&nbsp;пароль:</span>"
                        u"</div><div style=\"text-align:left\">";
  html += html_passwordInput(u"", u"pass_editValue", u"0", u"view", u"pass_editValue", u"", u"", u"27");
  html += u"</div></div><br><div class=\"div_h\"><div style=\"width:12em\"><span>Хэш-функция<br>от пароля:</span>"
          u"</div><div style=\"text-align:left\">";
  markupWriter w;
  w.single(u"input").attr(u"type", u"text").flag(u"readonly").attr(u"id", u"str_editValue").attr(u"maxlength", u"32");
  html += w.attr(u"size", u"33").attr(u"value", value).content().str();
  html += u"</div></div>";
  return html;
}

// The branches here must stay in step with the switch in readEditor, which expects the matching
// control for each type. Field lengths limit the digits but not the value: three digits still
// allow 999 for a byte, and the range is checked in readNumber. An unknown type gives no editor.
std::u16string typeEditor(std::uint32_t type, const std::u16string& value) {
  switch (type) {
    case dhcpTypeIp:
      return dhcpOptionsDialog_captionRowHtml(u"IP-адрес:",
                                              textInput(u"ip_editValue", u"15", u"15", u"0~9.", value, u"width:10em"));
    case dhcpTypeIpList: return dhcpOptionsDialog_captionRowHtml(u"IP-адрес:", addressListEditor(value));
    case dhcpTypeStr:
      return dhcpOptionsDialog_captionRowHtml(u"Строковое значение:",
                                              textInput(u"str_editValue", u"64", u"30", u"a~zA~Z0~9.-", value));
    case dhcpTypeU8:
      return dhcpOptionsDialog_captionRowHtml(u"Байт", textInput(u"u8_editValue", u"3", u"10", u"0~9", value));
    case dhcpTypeU16:
      return dhcpOptionsDialog_captionRowHtml(u"Слово (2 байта)",
                                              textInput(u"u16_editValue", u"5", u"10", u"0~9", value));
    case dhcpTypeU32:
      return dhcpOptionsDialog_captionRowHtml(u"Длинное", textInput(u"u32_editValue", u"10", u"10", u"0~9", value));
    case dhcpTypeBin: return dhcpOptionsDialog_captionRowHtml(u"Данные:", binaryEditor(value));
    default: return u"";
  }
}

// ---- reading the controls ----

enum class readResult { ok, off, bad };

// False means that the control is missing from the page, which is logged. A disabled control is
// still a success: its text is delivered and `enabled` tells the caller to treat the value as
// switched off.
bool textOf(const char* selector, std::u16string& out, bool& enabled) {
  element e = find(selector);
  if (!e) {
    report(__LINE__);
    return false;
  }
  out = e.get_value();
  enabled = e.enabled();
  return true;
}

// A line break does not count as blank, so it makes a number invalid and ends binary data.
bool blank(char16_t c) { return c == u' ' || c == u'\t'; }

// A whole unsigned decimal with blanks around it, at most `limit`.
bool parseBounded(const std::u16string& text, std::uint64_t limit, std::uint32_t& out) {
  std::size_t i = 0, n = text.size();
  while (i < n && blank(text[i])) ++i;
  while (n > i && blank(text[n - 1])) --n;
  // Blank text is refused here rather than read as zero, so an emptied number field is an invalid
  // value.
  if (i == n) return false;
  std::uint64_t v = 0;
  for (; i < n; ++i) {
    if (text[i] < u'0' || text[i] > u'9') return false;
    v = v * 10 + (text[i] - u'0');
    // Testing after each digit keeps `v` within the limit before the next multiplication, so a
    // long row of digits cannot overflow it. With a limit of 255, "256" passes 2 and 25 and is
    // refused at 256. The limit must fit 32 bits for the narrowing below to lose nothing.
    if (v > limit) return false;
  }
  out = std::uint32_t(v);
  return true;
}

// Adds one address behind the bytes already in `value`; `length` is the running count. The four
// bytes are taken in the order they have in memory, with no swap. False covers both a text that is
// no address and a refusal by appendBytes.
bool appendAddress(const std::u16string& text, std::uint8_t (&value)[64], std::uint32_t& length) {
  std::uint32_t address = 0;
  if (!parseIPv4Wide(text.c_str(), &address, nullptr)) return false;
  std::uint8_t bytes[4];
  std::memcpy(bytes, &address, 4);
  return dhcpOption::appendBytes(value, length, bytes, 4);
}

// Shows the meaning the readers share: `off` is a disabled control, `bad` a missing control or a
// value that cannot be taken, `ok` a value in the buffer. An empty field is `ok` with the length
// left at 0, which applyEditor treats as an option without a value.
readResult readAddress(std::uint8_t (&value)[64], std::uint32_t& length) {
  std::u16string text;
  bool enabled = true;
  if (!textOf("input#ip_editValue", text, enabled)) return readResult::bad;
  if (!enabled) return readResult::off;
  if (text.empty()) return readResult::ok;
  return appendAddress(text, value, length) ? readResult::ok : readResult::bad;
}

// Stores the addresses in the order of the list, which is why moving an entry changes the option.
// It takes a single disabled control, the input or the list, for the whole editor to count as off.
readResult readAddressList(std::uint8_t (&value)[64], std::uint32_t& length) {
  element list = find("widget#ip_list");
  std::u16string typed;
  bool enabled = true;
  if (!list) {
    report(__LINE__);
    return readResult::bad;
  }
  if (!textOf("input#ip_editValue", typed, enabled)) return readResult::bad;
  if (!enabled || !list.enabled()) return readResult::off;
  find_all_to_vector entries;
  list.find_all(&entries, "option");
  for (const element& e : entries.elements) {
    // An entry without text is skipped, while one that is no address makes the whole list invalid.
    const std::u16string text = e.text();
    if (!text.empty() && !appendAddress(text, value, length)) return readResult::bad;
  }
  // An address typed but not added counts as the last one.
  if (!typed.empty() && !appendAddress(typed, value, length)) return readResult::bad;
  return readResult::ok;
}

// Stores one byte a character and counts the closing NUL in the length: "abc" gives four bytes and
// a length of 4.
readResult readString(std::uint8_t (&value)[64], std::uint32_t& length) {
  std::u16string text;
  bool enabled = true;
  if (!textOf("input#str_editValue", text, enabled)) return readResult::bad;
  if (!enabled) return readResult::off;
  // The text and its NUL must stay below the 64 bytes an option holds: 62 characters at most. A longer text
  // would be dropped by the option set and the option would vanish at the next save.
  if (text.size() + 1 >= dhcpOption::valueSize) return readResult::bad;
  for (std::size_t i = 0; i < text.size(); ++i) value[i] = std::uint8_t(text[i]);
  value[text.size()] = 0;
  length = std::uint32_t(text.size() + 1);
  return readResult::ok;
}

// Reads a decimal of at most `limit` and stores it in `bytes` bytes, which may be at most four
// because of the local buffer. The caller must pass a limit that fits the width, such as 65535
// with two bytes.
readResult readNumber(const char* selector, std::uint64_t limit, int bytes, std::uint8_t (&value)[64],
                      std::uint32_t& length, bool& zero) {
  std::u16string text;
  bool enabled = true;
  if (!textOf(selector, text, enabled)) return readResult::bad;
  if (!enabled) return readResult::off;
  std::uint32_t v = 0;
  if (!parseBounded(text, limit, v)) return readResult::bad;
  // Zero counts as no value: it is answered like a disabled field, so nothing is added to the
  // buffer.
  if (v == 0) {
    zero = true;
    return readResult::off;
  }
  std::uint8_t out[4];
  // The most significant byte goes first. 1500 in two bytes is 0x05DC: the first step shifts by 8
  // and stores 05, the second shifts by 0 and stores DC.
  for (int i = 0; i < bytes; ++i) out[i] = std::uint8_t(v >> (8 * (bytes - 1 - i)));
  return dhcpOption::appendBytes(value, length, out, std::uint32_t(bytes)) ? readResult::ok : readResult::bad;
}

// `d` is written for a hex digit in either case and left as it was otherwise.
bool hexDigit(char16_t c, std::uint32_t& d) {
  if (c >= u'0' && c <= u'9') d = c - u'0';
  else if (c >= u'a' && c <= u'f') d = c - u'a' + 10;
  else if (c >= u'A' && c <= u'F') d = c - u'A' + 10;
  else return false;
  return true;
}

// Takes groups of hex digits parted by blanks, one byte a group: "0A ff 7" gives 0A, FF and 07.
// The first character that is neither digit nor blank ends the data without an error, and the
// bytes before it are kept.
readResult readBinary(std::uint8_t (&value)[64], std::uint32_t& length) {
  std::u16string text;
  bool enabled = true;
  if (!textOf("plaintext#bin_editValue", text, enabled)) return readResult::bad;
  if (!enabled) return readResult::off;
  std::size_t i = 0;
  for (;;) {
    while (i < text.size() && blank(text[i])) ++i;
    std::uint32_t v = 0, d = 0;
    // Only tests whether a group starts here. The position is not moved, so the inner loop reads
    // this first digit again and adds it to the byte.
    if (i >= text.size() || !hexDigit(text[i], d)) break;
    while (i < text.size() && hexDigit(text[i], d)) {
      v = (v << 4) | d;
      ++i;
    }
    const std::uint8_t byte = std::uint8_t(v);
    if (!dhcpOption::appendBytes(value, length, &byte, 1)) return readResult::bad;
    // A group that runs straight into a foreign character still gives its byte, and reading stops
    // after it.
    if (i < text.size() && !blank(text[i])) break;
  }
  return readResult::ok;
}

// ---- the address list ----

void makeCurrent(const element& list, element option) {
  // Takes the marks off the other entries before setting them on `option`, so that
  // "option:current", which removing and moving rely on, finds one entry. An empty `option` leaves
  // the list without a current entry, as happens after the last one is removed.
  find_all_to_vector entries;
  list.find_all(&entries, "option");
  for (element& e : entries.elements)
    if (e != option) e.set_state(0, STATE_CURRENT | STATE_ACTIVE | STATE_CHECKED, false);
  if (option) option.set_state(STATE_CURRENT | STATE_ACTIVE, 0, false);
}

// Moves the typed address to the end of the list and makes it current. Text that is no address
// stays in the field, marked as an error, and the list is not touched. The option itself changes
// later, when the editor is read.
bool addAddress() {
  element input = find("input#ip_editValue");
  element list = find("widget#ip_list");
  if (!input || !list) {
    report(__LINE__);
    return false;
  }
  const std::u16string text = input.get_value();
  std::uint32_t address = 0;
  if (!parseIPv4Wide(text.c_str(), &address, nullptr)) {
    input.set_attribute("class", u"error");
    return false;
  }
  input.set_attribute("class", nullptr);
  element option = element::create("option", text.c_str());
  list.append(option);
  makeCurrent(list, option);
  // The focus goes back to the field, since Enter adds an address only while the field has it;
  // otherwise Enter would save and close the window.
  input.set_state(STATE_FOCUS, 0, false);
  // The field must be emptied: readAddressList counts text left in it as one more address, so the
  // one just added would be stored twice.
  input.set_value(u"");
  list.update(true);
  dhcpOptionsDialog_setDirty(true);
  return true;
}

// Takes the current entry out and puts its text into the input, from where it can be corrected and
// added again. Without a current entry nothing happens.
bool removeAddress() {
  element list = find("widget#ip_list");
  element current = list ? list.find_first("option:current") : element();
  if (!current) return false;
  // The text has to be fetched before the entry is destroyed.
  if (element input = find("input#ip_editValue")) input.set_value(current.text());
  current.destroy();
  makeCurrent(list, list.find_first("option"));
  list.update(true);
  dhcpOptionsDialog_setDirty(true);
  return true;
}

// Swaps the current entry with its neighbour in the given direction. At either end there is no
// neighbour, and the list stays as it is without being marked as changed.
bool moveAddress(bool up) {
  element list = find("widget#ip_list");
  element current = list ? list.find_first("option:current") : element();
  if (!current) return false;
  element neighbour = up ? current.prev_sibling() : current.next_sibling();
  // Passes over siblings that are not list entries, so the move is made between addresses.
  while (neighbour && std::string_view(neighbour.get_element_type()) != "option")
    neighbour = up ? neighbour.prev_sibling() : neighbour.next_sibling();
  if (!neighbour) return false;
  // The entry takes its neighbour's place. In A, B, C with C current, moving up finds B at index
  // 1, and inserting C there gives A, C, B.
  const unsigned at = neighbour.index();
  if (!list.insert(current, at)) return false;
  list.update(true);
  dhcpOptionsDialog_setDirty(true);
  return true;
}

// Switches the field between hidden and readable text by changing its type. The field is searched
// for in the nearest div around the button, so the two must share that div.
bool togglePasswordView(const element& button) {
  element box = button.select_parent("div");
  element input = box ? box.find_first("input#pass_editValue") : element();
  if (!input) return false;
  input.set_attribute("type", input.attribute("type") == u"password" ? u"text" : u"password");
  return true;
}

// Turns a chosen file into the hex text of the binary editor. The option does not get the data
// here: readBinary parses the shown text when the editor is applied, like a value of any other
// type.
bool binaryFromFile() {
  editorState& s = state();
  element text = find("plaintext#bin_editValue");
  if (!text) return false;
  vxwin::FileDialogRequest request;
  request.owner = s.window;
  request.filters = {{u"All files (*.*)", u"*.*"}};
  request.filterIndex = 1;
  request.flags = vxwin::OFN_PATHMUSTEXIST | vxwin::OFN_FILEMUSTEXIST;
  std::u16string path;
  if (!vxwin::openFileDialog(request, &path)) return false;
  fstream file;
  if (!file.openRead(path.c_str())) {
    report(__LINE__);
    return false;
  }
  // The buffer is larger than an option, so a file that is too long shows itself by the count
  // read, without asking for its size: one of 1000 bytes gives more than 63 and is refused.
  std::uint8_t bytes[128];
  const int got = file.read(bytes, int(sizeof bytes));
  file.close();
  // An empty file ends here too, together with a failed read, and the text shown before stays.
  if (got <= 0) {
    report(__LINE__);
    return false;
  }
  // An option holds fewer than 64 bytes; a larger file would become empty data and erase the option.
  if (got >= int(dhcpOption::valueSize)) {
    vxwin::messageBox(s.window, u"Указано неверное значение", u"Ошибка", vxwin::MB_OK);
    return false;
  }
  bool changed = false;
  // The working set serves as scratch space: the bytes are stored under the new-option code,
  // formatted from there and erased again. Both steps belong together, as an entry left behind
  // would stay in the set that is later saved.
  s.working.set(dhcpNewOptionCode, bytes, std::uint32_t(got), dhcpTypeBin, false, changed);
  std::u16string shown;
  if (const dhcpOption* scratch = s.working.find(dhcpNewOptionCode))
    shown = bytesToWide(dhcpOption::format(*scratch, " "));
  s.working.erase(dhcpNewOptionCode);
  text.set_value(shown);
  text.set_attribute("value", shown.c_str());
  dhcpOptionsDialog_setDirty(true);
  return true;
}

// ---- the window ----

void closeWindow() { win_closeDialog(state().window); }

// Escape discards the edits and closes the window. Enter adds the address when its field has the
// focus, and otherwise saves and closes. Other keys are left to the page.
bool onKey(KEY_PARAMS& p) {
  if (p.cmd != KEY_DOWN) return false;
  editorState& s = state();
  if (p.key_code == 27) {
    dhcpOptionsDialog_restore(true);
    s.closing = true;
    closeWindow();
    return true;
  }
  if (p.key_code != 13) return false;
  element input = find("input#ip_editValue");
  element add = find("button#add_ip");
  if (input && add && input.get_state(STATE_FOCUS)) {
    // The button is sent a click rather than addAddress being called, so Enter takes the same way
    // through onEvent as the mouse does. The window stays open.
    add.send_event(BUTTON_CLICK, 0, add);
    return true;
  }
  // A value that cannot be taken or a failed write leaves the window open, with the edits still in
  // it.
  if (dhcpOptionsDialog_save(false)) {
    s.closing = true;
    closeWindow();
  }
  return true;
}

// Sends page events on by their kind. For a row click the source is the table and the target is
// the row, and both are needed to tell the option table from others.
bool onEvent(BEHAVIOR_EVENT_PARAMS& p) {
  element source(p.he);
  switch (p.cmd) {
    case BUTTON_CLICK: return dhcpOptionsDialog_onButton(source);
    case BUTTON_STATE_CHANGED: return dhcpOptionsDialog_onAutoToggle(source);
    case EDIT_VALUE_CHANGED: return dhcpOptionsDialog_onEditChange(source);
    case SELECT_SELECTION_CHANGED: return dhcpOptionsDialog_onTypeChanged(source);
    case TABLE_ROW_CLICK: return dhcpOptionsDialog_onRowClick(source, element(p.heTarget));
    default: return false;
  }
}

// The group decides what `prms` points to, so it must be tested before the cast. Focus events are
// subscribed to as well but are answered as not handled.
bool elementProc(void*, HELEMENT, unsigned group, void* prms) {
  if (!prms) return false;
  if (group == HANDLE_KEY) return onKey(*static_cast<KEY_PARAMS*>(prms));
  if (group == HANDLE_BEHAVIOR_EVENT) return onEvent(*static_cast<BEHAVIOR_EVENT_PARAMS*>(prms));
  return false;
}

// Only asks; the saving is left to the caller, which must also deal with its failure.
bool askAndSave() {
  return vxwin::messageBox(state().window, u"Сохранить изменения?", u"Внимание", vxwin::MB_YESNO) == vxwin::IDYES;
}

// HTMLayout sees each message first, and the switch gets those it did not handle.
vxwin::LRESULT wndProc(HWND hwnd, vxwin::UINT msg, vxwin::WPARAM wParam, vxwin::LPARAM lParam) {
  if (!hwnd) return 0;
  bool handled = false;
  const intptr_t r = HTMLayoutProcND(hwnd, msg, wParam, lParam, &handled);
  if (handled) return r;
  editorState& s = state();
  switch (msg) {
    case vxwin::WM_CREATE:
      HTMLayoutSetCallback(hwnd, mainNotifyCallback, nullptr);
      // WM_CREATE arrives while the window is still being created, before
      // DHCP_options_createWindow has its handle. It must be stored here because loading the page
      // looks up elements through it.
      s.window = hwnd;
      dhcpOptionsDialog_loadPage();
      // The handler is attached after the page is filled, so events sent during the first filling
      // do not reach onEvent.
      HTMLayoutWindowAttachEventHandler(hwnd, elementProc, nullptr, HANDLE_KEY | HANDLE_FOCUS | HANDLE_BEHAVIOR_EVENT);
      return 0;
    // Tells Windows that the background is done, since the page paints the window itself.
    case vxwin::WM_ERASEBKGND: return 1;
    case vxwin::WM_SHOWWINDOW:
    case 0x464: return 0;
    case vxwin::WM_CLOSE:
      // The tests depend on their order: the question is asked only with unsaved edits, the save
      // is tried only after a yes, and the window stays open only when that save fails.
      if (s.dirty && askAndSave() && !dhcpOptionsDialog_save(false)) return 0;
      s.closing = true;
      win_closeDialog(hwnd);
      return 1;
    // The modal loop was given the address of this field, so clearing it also shows the loop that
    // the window is gone.
    case vxwin::WM_DESTROY: s.window = nullptr; return 0;
    default: return vxwin::defWindowProc(hwnd, msg, wParam, lParam);
  }
}

// Compares the row's "num" attribute as a number and passes over rows without one. The result is
// empty when the code has no row, for instance for code 0.
element rowOfCode(const element& table, std::uint32_t code) {
  find_all_to_vector rows;
  table.find_all(&rows, "tr");
  for (const element& r : rows.elements)
    if (const char16_t* num = r.get_attribute("num"); num && std::uint32_t(wideToInt(num)) == code) return r;
  return element();
}

}  // namespace

std::uint32_t dhcpOptionsDialog_selectedCode() { return state().selected; }
bool dhcpOptionsDialog_isDirty() { return state().dirty; }

// Opens the editor on option `code`, or on none with 0, and returns after the window has closed.
// True means that something was saved or that edits were still pending at the close; false also
// covers a missing terminal and a window that could not be created.
bool editDHCPOptions(std::uint32_t code, bool terminalMode) {
  editorState& s = state();
  s.closing = false;
  s.terminalMode = terminalMode;
  if (terminalMode) {
    if (!currentTerminal) return false;
    s.working = currentTerminal->options;
  } else {
    s.working = defaultDhcpOptions;
  }
  // Taken before any edit, as this is what restoring goes back to in terminal mode.
  s.backup = s.working;
  s.selected = code;
  s.dirty = false;
  s.saved = false;
  if (!DHCP_options_createWindow()) return false;
  return s.dirty || s.saved;
}

// True says that the window was shown and has been closed, not that anything changed.
// editDHCPOptions must have filled the state first, because the title and the page depend on it.
bool DHCP_options_createWindow() {
  editorState& s = state();
  std::u16string title;
  if (s.terminalMode) {
    if (!currentTerminal) return false;
    title = u"DHCP параметры терминала " + currentTerminal->mac.colonText();
  } else {
    title = u"DHCP параметры по умолчанию";
  }
  if (!win_registerClass(wndProc, kClass)) return false;
  HWND hwnd = dialogPage_create(kClass, title, 0x80CF0000u, -200, -250, 500, 500);
  if (!hwnd) {
    win_internalErrorBox(kSource, __LINE__, "_options_createWindow");
    return false;
  }
  s.window = hwnd;
  // Blocks until the window is closed, which is why the caller can read the flags right after this
  // function returns.
  win_modalLoop(&s.window);
  return true;
}

// Builds the whole page from the working set, both on opening and after a save or restore. The
// table and the editor area start empty and are filled by the calls below.
void dhcpOptionsDialog_loadPage() {
  const std::u16string body =
      u"<div style=\"overflow:auto;height:100%%;width:100%%\">"
      u"<table class=\"dhcp_option_grid\" id=\"dhcp_options\" cellspacing=\"0\"></table>"
      u"<div class=\"dhcp_option_editor\" id=\"dhcp_option_editor\"></div>"
      u"<div class=\"command-bar\"><div class=\"div_h\">"
      u"<button id=\"options_add\" class=\"command addbutton\" aria-label=\"Добавить новый параметр\">Добавить</button>"
      u"<button id=\"options_apply\" class=\"command savebutton\" disabled>Сохранить</button>"
      u"<button id=\"options_restore\" class=\"command cancelbutton\" disabled>Восстановить</button>"
      u"<button id=\"options_cancel\" class=\"command closebutton\">Закрыть</button>"
      u"</div></div></div>";
  dialogPage_load(state().window,
                  {u"common-body.css", u"dhcp-options-grid.css", u"dhcp-options-details.css", u"command-button.css"},
                  body);
  // The order matters: a row can be selected once the rows exist, the editor is drawn for the
  // selected option, and the change mark is cleared last because the steps before it may have set
  // it and its buttons must be on the page.
  dhcpOptionsDialog_rowsHtml();
  dhcpOptionsDialog_selectRow();
  dhcpOptionsDialog_showEditor();
  dhcpOptionsDialog_setDirty(false);
}

void dhcpOptionsDialog_rowsHtml() {
  element table = find("table#dhcp_options");
  if (!table) {
    report(__LINE__);
    return;
  }
  // The rows are appended further down, not put in place of the old ones, so a table that was not
  // cleared would show them twice.
  table.clear();
  std::u16string rows;
  // Nothing uses this object by name; its scope keeps it in force, so it must be declared outside
  // the loop.
  dhcpOptions::defaultsListing listing;  // one listing of the defaults' folder for all the codes
  for (std::uint32_t code = 1; code <= 255; ++code) {
    dhcpOption option;
    int origin = 0;
    // Codes for which the set has no option get no row. The rest come out in ascending order.
    if (!state().working.get(code, option, origin)) continue;
    const std::u16string num = uintToWstring(code);
    markupWriter w;
    w.open(u"tr").attr(u"num", num).open(u"td").open(u"button").attr(u"type", u"checkbox");
    // The box is checked when the option has a value, so an option without one is still listed,
    // unchecked. Row and box both carry the code: the row for selecting, the box for onAutoToggle.
    w.flag(u"checked", option.hasValue()).attr(u"num", num).raw(u"&nbsp;").end();
    w.open(u"span").attr(u"id", u"name").text(dhcpOption::codeText(code));
    rows += w.end().end().end().raw(u"\n").str();
  }
  table.set_html(wideToUtf8(rows), SIH_APPEND_AFTER_LAST);
}

// Marks the row of the selected code and scrolls to it. When that code has no row, as with 0, the
// first row is used, and an empty table is left alone. `selected` itself is not assigned here.
void dhcpOptionsDialog_selectRow() {
  element table = find("table#dhcp_options");
  if (!table) {
    report(__LINE__);
    return;
  }
  if (element row = rowOfCode(table, state().selected)) {
    callParentBehaviorMethod(row);
    row.scroll_to_view();
    return;
  }
  if (element first = table.find_first("tr")) callParentBehaviorMethod(first);
}

// Passes the clicked row to applyEditor, which stores the open editor before it switches to that
// row. Clicks in tables with another id count as handled and do nothing.
bool dhcpOptionsDialog_onRowClick(const element& table, const element& row) {
  const char16_t* id = table ? table.get_attribute("id") : nullptr;
  if (!id) return false;
  if (std::u16string_view(id) == u"dhcp_options") dhcpOptionsDialog_applyEditor(row);
  return true;
}

// Changes the check box and nothing else; the caller empties the option in the working set. Code 0
// has no row and is ignored without a log entry.
void dhcpOptionsDialog_uncheckRow(std::uint32_t code) {
  if (code == 0) return;
  element table = find("table#dhcp_options");
  element row = table ? rowOfCode(table, code) : element();
  element box = row ? row.find_first("button[type=checkbox]") : element();
  if (!box) {
    report(__LINE__);
    return;
  }
  box.set_state(0, STATE_CHECKED, true);
}

void dhcpOptionsDialog_addNewRow() {
  // One unnumbered row at a time: while it is selected, another click does nothing.
  if (state().selected == dhcpNewOptionCode) return;
  element table = find("table#dhcp_options");
  if (!table) {
    report(__LINE__);
    return;
  }
  element row = element::create("tr");
  row.set_attribute("num", u"999");
  table.append(row);
  row.set_html(wideToUtf8(u"<td><button type=\"checkbox\" checked num=\"999\">&nbsp;</button><span>000</span></td>"));
  // Markup set into a row that is already on the page brings its attribute, not the state it stands for.
  if (element box = row.find_first("button[type=checkbox]")) box.set_state(STATE_CHECKED, 0, false);
  callParentBehaviorMethod(row);
  row.set_state(STATE_CURRENT | STATE_ACTIVE, 0, false);
  row.scroll_to_view();
  table.update(true);
  // Called directly to store the editor that was open and to open the one for the new row. If the
  // open editor holds an invalid value, applyEditor keeps the old selection.
  dhcpOptionsDialog_onRowClick(table, row);
  dhcpOptionsDialog_setDirty(true);
}

// Keeps the flag and the look of the page together: Save and Restore can be used, and Save glows,
// only while there are edits. The flag is set before the buttons are looked up, so it is right
// even when they are missing.
void dhcpOptionsDialog_setDirty(bool on) {
  state().dirty = on;
  element apply = find("button#options_apply");
  element restore = find("button#options_restore");
  if (!apply || !restore) {
    report(__LINE__);
    return;
  }
  if (on) {
    apply.set_state(0, STATE_DISABLED, true);
    restore.set_state(0, STATE_DISABLED, true);
    apply.set_style_attribute("outline-style", u"glow");
    apply.set_style_attribute("outline-color", u"white");
    apply.set_style_attribute("outline-width", u"1px");
    apply.set_style_attribute("outline-offset", u"3px");
  } else {
    apply.set_state(STATE_DISABLED, 0, true);
    restore.set_state(STATE_DISABLED, 0, true);
    apply.set_style_attribute("outline-style", u"none");
  }
}

// Writes the working set and reads it back. With `reloadPage` false the page is left as it is,
// which suits callers about to close the window. False means that nothing was taken as saved and
// the window should stay.
bool dhcpOptionsDialog_save(bool reloadPage) {
  editorState& s = state();
  // The empty row means storing the open editor without changing the selection. It must come
  // first, or the value still being typed would be missing from the files.
  if (!dhcpOptionsDialog_applyEditor(element())) return false;
  std::u16string folder;
  if (s.terminalMode) {
    if (!currentTerminal || !currentTerminal->filePath(folder)) return false;
    folder += u'\\';
  } else {
    folder = fileio::folder(fileio::dhcp).str();
  }
  // Drops what an earlier write left behind, so a failure recorded after this point belongs to
  // this save.
  vxfs::forgetWriteFailure();
  if (!dhcpOptions::save(s.working, folder)) {
    // Nothing was written; the window stays open with its marks on.
    showSaveErrorBox(folder);
    return false;
  }
  if (s.terminalMode) {
    // The terminal loads its options from the files just written, so what the program holds agrees
    // with the disk. For the defaults the working set is renewed as well.
    currentTerminal->terminalDHCP::load();
  } else {
    dhcpOptions::load(defaultDhcpOptions, folder);
    s.working = defaultDhcpOptions;
  }
  if (reloadPage) dhcpOptionsDialog_loadPage();
  s.saved = true;
  dhcpOptionsDialog_setDirty(false);
  return true;
}

// Drops the edits. A terminal goes back to the set it had when the editor was opened, while the
// defaults are read again from their files.
void dhcpOptionsDialog_restore(bool reloadPage) {
  editorState& s = state();
  if (s.terminalMode) {
    s.working = s.backup;
    // The selected option may be one added since the opening and thus absent from the backup; code
    // 66 is then selected in its place.
    if (!s.working.find(s.selected)) s.selected = 66;
  } else {
    dhcpOptions::load(defaultDhcpOptions, fileio::folder(fileio::dhcp));
    s.working = defaultDhcpOptions;
  }
  if (reloadPage) dhcpOptionsDialog_loadPage();
  // Needed when the page is not reloaded; loadPage clears the mark itself.
  dhcpOptionsDialog_setDirty(false);
}

// Tells the buttons by id, those of the value editors as well as those of the command bar. A
// button with an unknown id counts as handled, one without an id does not.
bool dhcpOptionsDialog_onButton(const element& button) {
  const char16_t* idText = button ? button.get_attribute("id") : nullptr;
  if (!idText) return false;
  const std::u16string id(idText);
  editorState& s = state();
  if (foldedEquals(id, u"add_ip")) return addAddress();
  if (id == u"view") return togglePasswordView(button);
  if (foldedEquals(id, u"remove_ip")) return removeAddress();
  if (wcsStartsWithNoCase(id.c_str(), u"up_ip") || foldedEquals(id, u"down_ip"))
    return moveAddress(wcsStartsWithNoCase(id.c_str(), u"up_ip"));
  if (foldedEquals(id, u"binarySelect")) return binaryFromFile();
  if (foldedEquals(id, u"options_add")) {
    dhcpOptionsDialog_addNewRow();
    return true;
  }
  if (foldedEquals(id, u"options_apply")) return dhcpOptionsDialog_save(true);
  if (foldedEquals(id, u"options_restore")) {
    dhcpOptionsDialog_restore(true);
    return true;
  }
  if (foldedEquals(id, u"options_cancel")) {
    // With edits pending, yes saves and no restores; the page is not rebuilt in either case
    // because the window closes next. A failed save returns before the close, and the click still
    // counts as handled.
    if (s.dirty) {
      if (askAndSave()) {
        if (!dhcpOptionsDialog_save(false)) return true;
      } else {
        dhcpOptionsDialog_restore(false);
      }
    }
    closeWindow();
    return true;
  }
  return true;
}

// ---------------------------------------------------------------- the value editors

void dhcpOptionsDialog_showEditor() {
  // Redraws the editor from the working set, so text that was typed but not stored is lost.
  // applyEditor therefore reads the controls before it calls this.
  editorState& s = state();
  element area = find("div#dhcp_option_editor");
  if (!area) {
    report(__LINE__);
    return;
  }
  // Done before the test for 0, so that the area is empty when no option is selected.
  area.clear();
  if (s.selected == 0) return;
  dhcpOption option;
  int origin = 0;
  // The result is not needed here: for a code the set does not have, such as a new option, the
  // editor is drawn from the record as it was constructed.
  s.working.get(s.selected, option, origin);
  std::u16string html = u"<div class=\"dhcp_editor_outer\"><div class=\"dhcp_editor\">";
  html += dhcpOptionsDialog_editorHtml(valueText(option), option.type, option.automatic != 0);
  html += u"</div></div>";
  if (s.terminalMode && origin != 0)
    html += markupWriter(u"<div class=\"dhcp_editor_source\">Значение: ")
                .open(u"i")
                .attr(u"id", u"resultSource")
                .text(dhcpOption::originText(origin))
                .finish() +
            u"</div>";
  area.set_html(wideToUtf8(html));
  dhcpOption fresh;
  const bool found = s.working.get(s.selected, fresh, origin);
  // An option without a value gets disabled controls, which match its unchecked box. A new option
  // has no value either but must be editable.
  dhcpOptionsDialog_setEditorEnabled(found ? fresh.hasValue() : s.selected == dhcpNewOptionCode);
}

// Some codes have their own caption, width and filter; the others are drawn by type. readEditor
// still picks its reader by type, so a special editor must use the control id of its option's
// type, as 26 does with the two-byte number field.
std::u16string dhcpOptionsDialog_editorHtml(const std::u16string& value, std::uint32_t type, bool automatic) {
  const std::uint32_t code = state().selected;
  std::u16string html = u"<br>";
  if (code == dhcpNewOptionCode) html += dhcpOptionsDialog_newOptionHtml();
  switch (code) {
    case 12:
      html += spanAbove(u"Строковое значение:", textInput(u"str_editValue", u"64", u"40", u"0~9a~zA~Z._-", value));
      break;
    case 18: html += passwordEditor(value); break;
    case 26: html += spanAbove(u"Числовое значение:", textInput(u"u16_editValue", u"10", u"5", u"0~9", value)); break;
    case 66:
      html += spanAbove(u"Лучше указывать здесь IP-адрес сервера, не имя. Многие прошивки сетевых карт понимают только "
                        u"IP, но не понимают DNS-имя.",
                        textInput(u"str_editValue", u"64", u"30", u"a~zA~Z0~9.-_", value));
      break;
    case 67:
      html += spanAbove(u"Строковое значение:", textInput(u"str_editValue", u"64", u"40", u"a~zA~Z0~9.-\\/", value));
      break;
    default: html += typeEditor(type, value); break;
  }
  // readEditor looks for this box under the same condition and fails when it is missing, so the
  // two tests must stay alike.
  if (dhcpOption::autoAllowed(code)) {
    html += u"<br><br><button type=\"checkbox\" id=\"bAuto\"";
    if (automatic) html += u" checked";
    html += u">Автоопределение сервером</button>";
  }
  return html;
}

// The form for number and type shown above a new option's value. Its last tag opens the cell
// td#editor_new, which onTypeChanged refills when another type is chosen, so the id must match
// there.
std::u16string dhcpOptionsDialog_newOptionHtml() {
  std::u16string html =
      u"<div class=\"div_h\"><div style=\"width:6em\">Номер:</div><div>"
      u"<input id=\"option_num\" type=\"text\" filter=\"0~9\" size=\"6\" maxLength=\"3\"><br></div></div>"
      u"<div class=\"div_h\"><div style=\"width:6em\">Тип:</div><div><select id=\"option_type\">";
  // The entries carry just their names, and typeByName finds the number again from the chosen one.
  // The names must therefore differ from one another.
  for (std::uint32_t t = 1; t <= 7; ++t) {
    html += t == 1 ? u"<option selected>" : u"<option>";
    html += kTypeNames[t];
    html += u"</option>";
  }
  html += u"</select></div></div></td></tr><tr><td id=\"editor_new\" height=\"75%\" style=\"vertical-align:top\">";
  return html;
}

std::u16string dhcpOptionsDialog_captionRowHtml(const char16_t* caption, const std::u16string& content) {
  return std::u16string(u"<br><div class=\"div_h\"><div style=\"width:6em\">") + caption + u"</div><div>" + content +
         u"</div></div>";
}

// Disabling is more than a matter of looks: the readers answer `off` for a disabled control, and
// that is how a switched-off option reaches applyEditor. With `on` the value controls are enabled
// unless automatic detection is checked.
void dhcpOptionsDialog_setEditorEnabled(bool on) {
  element area = find("div#dhcp_option_editor");
  if (!area) {
    report(__LINE__);
    return;
  }
  element autoBox = area.find_first("button#bAuto");
  bool controls = on;
  if (on) {
    if (autoBox) autoBox.set_state(0, STATE_DISABLED, true);
    controls = !autoBox || !autoBox.get_state(STATE_CHECKED);
  }
  find_all_to_vector all;
  area.find_all(&all, "span, input, widget, select, button, plaintext");
  for (element& e : all.elements) {
    // The automatic box was enabled above and must stay so; disabled along with the fields it
    // governs, it could not be unchecked again.
    if (on && e == autoBox) continue;
    if (controls) {
      e.set_state(0, STATE_DISABLED, true);
    } else {
      e.set_state(STATE_DISABLED, 0, true);
    }
  }
}

// Reads the controls of option `code` into bytes. `type` comes in as the stored type and is
// replaced by the one chosen in the new-option form. A length of -1 means that the option is
// switched off, 0 that it has no bytes, and a false result that the input cannot be accepted.
bool dhcpOptionsDialog_readEditor(std::uint32_t code, std::uint8_t (&value)[64], std::int32_t* length,
                                  std::uint32_t* type, bool* automatic) {
  if (code == 0) return true;
  *length = 0;
  *automatic = false;
  if (element num = find("input#option_num")) {
    if (!num.enabled()) {
      *length = -1;
      return true;
    }
    // Catches a number that onEditChange refused. If 6 was accepted and then 66, already in use,
    // was typed, the selected code is still 6 while the field says 66, so the editor is rejected.
    if (std::uint32_t(wideToInt(num.get_value().c_str())) != code) return false;
  }
  if (element select = find("select#option_type")) {
    if (!select.enabled()) {
      *length = -1;
      return true;
    }
    element caption = select.find_first("caption");
    if (!caption) return false;
    // An unknown caption leaves the stored type in place, and the range test below decides whether
    // that one can be used.
    if (const std::uint32_t named = typeByName(caption.text())) *type = named;
  }
  if (*type < 1 || *type > 7) return false;
  std::uint32_t used = 0;
  bool zero = false;
  readResult r = readResult::bad;
  switch (*type) {
    case dhcpTypeIp: r = readAddress(value, used); break;
    case dhcpTypeIpList: r = readAddressList(value, used); break;
    case dhcpTypeStr: r = readString(value, used); break;
    case dhcpTypeU8: r = readNumber("input#u8_editValue", 255, 1, value, used, zero); break;
    case dhcpTypeU16: r = readNumber("input#u16_editValue", 65535, 2, value, used, zero); break;
    case dhcpTypeU32: r = readNumber("input#u32_editValue", 0xFFFFFFFFull, 4, value, used, zero); break;
    case dhcpTypeBin: r = readBinary(value, used); break;
    default: break;
  }
  if (r == readResult::bad) return false;
  *length = r == readResult::off ? -1 : std::int32_t(used);
  if (dhcpOption::autoAllowed(code)) {
    element autoBox = find("button#bAuto");
    if (!autoBox) {
      report(__LINE__);
      return false;
    }
    if (autoBox.enabled()) {
      // With a usable automatic box, disabled fields mean that detection is on, not that the
      // option is off. Turning -1 into 0 keeps applyEditor from unchecking the row of an automatic
      // option.
      if (*length == -1) *length = 0;
      *automatic = autoBox.get_state(STATE_CHECKED);
    }
  }
  return true;
}

// Stores the open editor in the working set and then shows the editor of the selected option.
// `row` is the row to change to; an empty one keeps the selection, as when saving. After a false
// result the caller must not go on to save or switch.
bool dhcpOptionsDialog_applyEditor(const element& row) {
  editorState& s = state();
  if (s.closing) return true;
  const std::uint32_t old = s.selected;
  if (row) {
    const char16_t* num = row.get_attribute("num");
    if (!num) return false;
    // The selection moves before the old editor is read, since showEditor draws whatever is
    // selected. `old` keeps the code the controls belong to and is the one stored below.
    s.selected = std::uint32_t(wideToInt(num));
    if (s.selected == 0) return false;
    // A click on the row already open leaves its controls alone, so text being typed is not
    // redrawn.
    if (s.selected == old) return true;
  }
  if (!find("div#dhcp_option_editor")) {
    report(__LINE__);
    return false;
  }
  // No editor was open, so there is nothing to read and the new one is just drawn.
  if (old == 0) {
    dhcpOptionsDialog_showEditor();
    return true;
  }
  dhcpOption start;
  int origin = 0;
  // Supplies the type, by which readEditor chooses the control to read. An existing option has no
  // type field on the page.
  s.working.get(old, start, origin);
  std::uint8_t value[64] = {};
  std::int32_t length = 0;
  std::uint32_t type = start.type;
  bool automatic = false;
  bool changed = false;
  if (!dhcpOptionsDialog_readEditor(old, value, &length, &type, &automatic)) {
    vxwin::messageBox(s.window, u"Указано неверное значение", u"Ошибка", vxwin::MB_OK);
    // The value was refused after the selection had moved, so the old code is put back and its row
    // marked again. The old editor is still on the page with the text to correct.
    if (s.selected != old) {
      s.selected = old;
      dhcpOptionsDialog_selectRow();
    }
    return false;
  }
  // The option is switched off: it is stored with no bytes and its box is unchecked. onAutoToggle
  // has already marked the unchecking of a row as a change.
  if (length == -1) {
    s.working.set(old, value, 0, type, automatic, changed);
    dhcpOptionsDialog_uncheckRow(old);
    dhcpOptionsDialog_showEditor();
    return true;
  }
  // An enabled editor left empty also means no value, unless the server is to find it; an
  // automatic option without bytes keeps its check mark.
  if (length == 0 && !automatic) dhcpOptionsDialog_uncheckRow(old);
  s.working.set(old, value, std::uint32_t(length), type, automatic, changed);
  // `changed` comes from the set, so walking through rows without altering them does not ask for a
  // save.
  if (changed) dhcpOptionsDialog_setDirty(true);
  dhcpOptionsDialog_showEditor();
  return true;
}

// Serves two kinds of check box: those in the table rows, known by their "num", and bAuto in the
// editor, known by its id. The box has already changed when this runs. The working set is updated
// later, when the controls are read.
bool dhcpOptionsDialog_onAutoToggle(const element& source) {
  if (!source) return false;
  editorState& s = state();
  if (const char16_t* num = source.get_attribute("num")) {
    const bool on = source.get_state(STATE_CHECKED);
    // The box of another row acts on that row's option: its row is selected first, as a click on it would
    // (the open editor is applied), so that the editor shown is the option switched. When the open editor
    // holds a value that cannot be taken, the selection stays and the box goes back.
    if (std::uint32_t(wideToInt(num)) != s.selected) {
      element row = source.select_parent("tr");
      if (!row || !dhcpOptionsDialog_applyEditor(row) || std::uint32_t(wideToInt(num)) != s.selected) {
        element box = source;
        // Puts the opposite state back, as the click did not lead to the option being switched.
        box.set_state(on ? 0 : STATE_CHECKED, on ? STATE_CHECKED : 0, true);
        return true;
      }
      callParentBehaviorMethod(row);
    }
    dhcpOptionsDialog_setEditorEnabled(on);
    dhcpOptionsDialog_setDirty(true);
    return true;
  }
  const char16_t* id = source.get_attribute("id");
  if (!id) return false;
  if (wstrEqualNoCase(id, u"bAuto")) {
    // Passes true whatever the box says: setEditorEnabled reads the box itself and disables the
    // value fields when it is checked.
    dhcpOptionsDialog_setEditorEnabled(true);
    dhcpOptionsDialog_setDirty(true);
  }
  return true;
}

// Runs while text is being typed. It marks bad input but does not keep it out; the value is tested
// again when the editor is read.
bool dhcpOptionsDialog_onEditChange(const element& source) {
  const char16_t* idText = source ? source.get_attribute("id") : nullptr;
  if (!idText) return false;
  editorState& s = state();
  dhcpOptionsDialog_setDirty(true);
  const std::u16string id(idText);
  const std::u16string text = source.get_value();
  if (id == u"ip_editValue") {
    element input = source;
    if (text.empty()) {
      input.set_attribute("class", nullptr);
      return true;
    }
    std::uint32_t address = 0;
    if (!parseIPv4Wide(text.c_str(), &address, nullptr)) {
      input.set_attribute("class", u"error_ip");
      return false;
    }
    // The list exists only in the editor for several addresses. There an address already in the
    // list is marked as an error too; with a single address the syntax test is enough.
    if (element list = find("widget#ip_list")) {
      find_all_to_vector entries;
      list.find_all(&entries, "option");
      for (const element& e : entries.elements)
        if (wstrEqualNoCase(e.text().c_str(), text.c_str())) {
          input.set_attribute("class", u"error_ip");
          return false;
        }
    }
    input.set_attribute("class", nullptr);
    return true;
  }
  if (id == u"option_num") {
    element input = source;
    const std::int32_t n = text.empty() ? 0 : wideToInt(text.c_str());
    dhcpOption probe;
    int origin = 0;
    // Refuses a number outside 0 to 255 or one the set already has. `selected` keeps its last
    // accepted value, which is how readEditor notices the mismatch later.
    if (n > 255 || n < 0 || s.working.get(std::uint32_t(n), probe, origin)) {
      input.set_attribute("class", u"error");
      return false;
    }
    input.set_attribute("class", nullptr);
    element table = find("table#dhcp_options");
    element row = table ? table.find_first("tr:current") : element();
    element box = row ? row.find_first("button[type=checkbox]") : element();
    element name = row ? row.find_first("span") : element();
    if (!find("div#dhcp_option_editor") || !row) {
      report(__LINE__);
      return false;
    }
    // The row and its box must take the new number together with `selected`, because rowOfCode and
    // onAutoToggle find the option by these attributes.
    row.set_attribute("num", text.c_str());
    if (box) box.set_attribute("num", text.c_str());
    if (name) {
      // Three digits with leading zeros: 66 gives 0, 6 and 6, shown as "066". The range test above
      // keeps the first digit at 2 or less.
      char16_t digits[4] = {char16_t(u'0' + n / 100), char16_t(u'0' + n / 10 % 10), char16_t(u'0' + n % 10), 0};
      name.set_text(digits);
    }
    s.selected = std::uint32_t(n);
    return true;
  }
  // Renews the hash at each change of the password, so the field that is read back matches what
  // was typed last.
  if (id == u"pass_editValue") {
    std::string password = wideToUtf8(text);
    if (password.size() > 63) password.resize(63);
    // The first 16 bytes of the UTF-8 text enter the digest. A Cyrillic letter takes two bytes, so
    // eight of them fill it.
    if (password.size() > 16) password.resize(16);
    std::uint8_t digest[16];
    // Room for two hex digits for each of the 16 bytes and the NUL. It starts zeroed, so a failed
    // digest empties the hash field instead of showing leftovers.
    char hash[33] = {};
    if (passwordDigest(password.c_str(), digest)) passwordHashText(digest, hash);
    if (element field = find("input#str_editValue")) field.set_value(bytesToWide(hash));
    return true;
  }
  return true;
}

bool dhcpOptionsDialog_onTypeChanged(const element& source) {
  if (!source) return false;
  // The event may come from a part of the select that has no id; the search then goes up to the
  // select itself.
  element holder = source.get_attribute("id") ? source : source.select_parent("select");
  const char16_t* id = holder ? holder.get_attribute("id") : nullptr;
  if (!id) return false;
  if (std::u16string_view(id) != u"option_type") return true;
  element caption = holder.find_first("caption");
  if (!caption) return false;
  element cell = find("td#editor_new");
  if (!cell) {
    report(__LINE__);
    return true;
  }
  // The editor for the new type starts empty, so a value typed for the former type is dropped. The
  // choice is not stored here: readEditor takes it from the caption again.
  cell.set_html(wideToUtf8(typeEditor(typeByName(caption.text()), u"")));
  return true;
}

// ---------------------------------------------------------------- the DHCP pane's entries

namespace {

// Brings the main window up to date after the editor has closed, whether or not anything was
// saved. It works on the current terminal even when the defaults were edited.
void afterEditor(std::uint32_t highlight) {
  if (uiListSettings.showHost) {
    terminals_list::updateTerminal(currentTerminal);
    console().hostNameModified = false;
  }
  refreshTerminalDhcpPane();
  // The option the editor was opened on is the current row; an editor opened on none (a new option, the
  // defaults) leaves the row the user had.
  if (highlight) highlightDhcpOption(highlight);
}

// Carries a host name typed in the main window over to the terminal. It must run before
// editDHCPOptions takes the terminal's options, or the editor would work without that name.
// Callers make sure that there is a current terminal.
void takeTypedHostName() {
  if (!console().hostNameModified) return;
  element host = dialogPage_find(vxapp::mainWindow(), "input#terminal_host");
  if (!host) {
    vxcLogError("ui", __LINE__);
    return;
  }
  std::string narrow;
  for (char16_t c : host.get_value()) narrow += char(c);
  currentTerminal->setHostName(narrow.c_str());
}

// The shared way into the editor for a terminal's options. When the editor reports a change, the
// pane's own unsaved mark and its save and restore buttons are reset. The refresh follows in
// either case.
void runOnTerminal(std::uint32_t code) {
  takeTypedHostName();
  if (editDHCPOptions(code, true)) {
    console().dhcpPaneModified = false;
    showUnsavedChanges(false, "terminals_dhcp_save", "terminals_dhcp_restore");
  }
  afterEditor(code);
}

}  // namespace

// Opens the editor with no option selected; the user adds the new one with the button there.
void addTerminalDhcpOption() {
  if (!currentTerminal) return;
  runOnTerminal(0);
}

void editTerminalDhcpOption() {
  if (!currentTerminal) return;
  element widget = dialogPage_find(vxapp::mainWindow(), "widget#terminals_DHCP");
  if (!widget) {
    vxcLogError("ui", __LINE__);
    return;
  }
  // Without a current row there is no option to open, and nothing happens. Otherwise the row's
  // "num" gives the code.
  element row = widget.find_first(":current");
  if (!row) return;
  runOnTerminal(std::uint32_t(wideToInt(row.attribute("num").c_str())));
}

// Needs a current terminal although it edits the defaults, because the refresh afterwards works on
// that terminal. The refresh also runs when the editor was closed without a change.
void setDefaultDhcpOptions() {
  if (!currentTerminal) return;
  editDHCPOptions(0, false);
  afterEditor(0);
}
