// The terminal's DHCP pane, the terminal actions of the list, and the main window's mouse and keys: on the
// real main page in the headless engine, with the terminal folders of a temporary installation.
#include "common/DHCPIgnoreMACs.h"
#include "common/configFile.h"
#include "common/consoleMessages.h"
#include "common/listViewSettings.h"
#include "common/optionsDHCP.h"
#include "common/vxalloc.h"
#include "platform/htmlayout/htmlayout.h"
#include "platform/htmlayout/input.h"
#include "platform/win/clipboard.h"
#include "platform/win/files.h"
#include "platform/win/msgwin.h"
#include "tests/support/mainPageFixture.h"
#include "tests/support/ownClassWindow.h"
#include "tests/support/testValues.h"
#include "vxc/editor/terminalDhcpPane.h"
#include "vxc/model/terminal.h"
#include "vxc/model/terminalTables.h"
#include "vxc/page/consoleState.h"
#include "vxc/page/editMarks.h"
#include "vxc/shell/mainInput.h"
#include "vxc/shell/mainWindow.h"
#include "vxc/shell/terminalActions.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using nettest::macOf;

using vxtest::utf8;
std::u16string wide(const std::string& s) { return vxfs::fromUtf8(s); }

// "comment": FF FE and UTF-16LE.
std::string commentFile(const std::u16string& text) {
  std::string out = "\xFF\xFE";
  // The low byte goes first, and the brace form makes a string of exactly two characters, so a
  // zero high byte is kept. The space in "Склад 2" becomes 20 00, and the letter С (U+0421)
  // becomes 21 04.
  for (char16_t c : text) out += std::string{char(c & 0xFF), char(c >> 8)};
  return out;
}

// The fixture pairs each terminal object with a folder on disk, since the pane is judged both by
// what it shows and by which files it writes or deletes. The helpers below prepare those files,
// flatten the option rows to text and read button and style states from the page.
class dhcpPaneTest : public vxctest::mainPageFixture {
 protected:
  dhcpPaneTest() : mainPageFixture(0x7C20) {}

  // The DHCP service's default options: the files of the dhcp folder.
  void saveDefaults(const dhcpOptionSet& defaults) {
    // A fatal assertion leaves the function it stands in and not the test that called it. The
    // helper therefore returns void, and after a failure here the test body still runs on with the
    // defaults unsaved.
    ASSERT_TRUE(dhcpOptions::save(defaults, vxfs::consolePath(dhcp())));
  }
  ::terminal* add(const char* mac, const char* host, std::uint32_t ip = 0) {
    ::terminal* t = addTerminal(mac, host, ip);
    // The folder has to exist before the host file can be written into it. The file repeats the
    // name given to the object, so a later read of the folder finds the same host.
    install.makeFolder(folderOf(t));
    install.writeFile(folderOf(t) + "host", std::string(host) + "\n");
    return t;
  }
  // The result ends in a slash, so callers append a bare file name such as "host" or "003.ip".
  std::string folderOf(const ::terminal* t) const {
    // Room for six pairs of digits, five separators and the closing null: 12 + 5 + 1 = 18.
    char16_t dotted[18];
    t->mac.toDottedText(dotted);
    return install.folder(12) + utf8(dotted) + "/";
  }
  void setOption(dhcpOptionSet& set, std::uint32_t code, const std::string& bytes, std::uint32_t type,
                 bool automatic = false) {
    bool changed = false;
    std::string value = bytes;
    // A string option carries its closing null inside the counted size: "alpha" goes in as 6 bytes
    // and the empty string as 1. Address options keep their exact 4 bytes for each address.
    if (type == dhcpTypeStr) value += '\0';
    ASSERT_TRUE(set.set(code, reinterpret_cast<const std::uint8_t*>(value.data()), std::uint32_t(value.size()), type,
                        automatic, changed));
  }
  // Each row as "name|value|origin".
  std::vector<std::string> rows() const {
    std::vector<std::string> out;
    for (const auto& row : ui.find_all("widget#terminals_DHCP > option")) {
      // The cells sit one level down, inside the row's first child, not directly under the option
      // element.
      const htmlayout::dom::element cells = row.child(0);
      std::string line;
      for (unsigned i = 0; i < 3; ++i) {
        // A missing cell turns into "?" in the line, so a row built the wrong way fails the text
        // comparison instead of reading from an empty element.
        const htmlayout::dom::element cell = cells ? cells.child(i) : htmlayout::dom::element();
        line += (line.empty() ? "" : "|") + (cell ? utf8(cell.text()) : std::string("?"));
      }
      out.push_back(line);
    }
    return out;
  }
  std::string rowNums() const {
    std::string out;
    // A space follows each number, the last one too, so expected values end in a space, as in "3 6
    // 66 200 ".
    for (const auto& row : ui.find_all("widget#terminals_DHCP > option")) out += utf8(row.attribute("num")) + " ";
    return out;
  }
  // A screen of the monitor with that many connection entries.
  static void addScreen(GUIConfigFile& config, bool monitor2, int connections) {
    ASSERT_TRUE(config.addScreen(monitor2));
    // The screen just added is the last of its monitor, and records count from zero: with two
    // screens after the add, its index is 1.
    screen* s = config.getRecord(int(config.screens(monitor2).count) - 1, monitor2);
    ASSERT_NE(s, nullptr);
    for (int i = 0; i < connections; ++i) ASSERT_TRUE(s->connections.push(vxNew<connectionEntry>("a")));
  }
  // Lit means that the save button is not disabled. The tests read it next to the marks in
  // console(), because the button and the marks must change together.
  bool saveLit() const { return !ui.has_state("button#terminals_dhcp_save", STATE_DISABLED); }
  std::string display(const char* selector) const {
    std::u16string value;
    ui.find(selector).get_style_attribute("display", value);
    return utf8(value);
  }
  void ignoreList(std::uint32_t flag, std::vector<const char*> macs) {
    // Each call starts from a new list object and saves it, so in a loop over table rows the
    // addresses of an earlier row do not carry over to the next.
    DHCPIgnoreMACs list;
    list.setFlag(flag);
    for (const char* m : macs) list.add(macOf(m));
    ASSERT_TRUE(list.save());
  }
};

// ---------------------------------------------------------------- the pane

TEST_F(dhcpPaneTest, thePaneShowsEveryOptionInForceWithItsOriginAndTheTerminalsFacts) {
  dhcpOptionSet defaults;
  // The length is given because the address holds a zero byte, at which a plain C string would
  // end. The bytes stand in reading order: C0 00 02 01 is 192.0.2.1.
  setOption(defaults, 3, std::string("\xC0\x00\x02\x01", 4), dhcpTypeIp);
  setOption(defaults, 6, std::string("\xC0\x00\x02\x01\xC0\x00\x02\x35", 8), dhcpTypeIpList);
  // The value is empty but marked automatic, so the row must read "[auto]" and not show an empty
  // cell.
  setOption(defaults, 66, "", dhcpTypeStr, true);
  saveDefaults(defaults);
  ::terminal* t = add("00:1A:2B:00:00:01", "alpha", 0x0700000A);
  setOption(t->options, 3, std::string("\x0A\x00\x00\x01", 4), dhcpTypeIp);
  // The value looks like markup on purpose: written into the page unescaped, it would become a
  // bold element.
  setOption(t->options, 200, "<b>x</b>", dhcpTypeStr);
  ASSERT_TRUE(t->terminalDHCP::save());
  t->setComment(u"Касса");
  ASSERT_TRUE(t->saveComment());
  // This is the same address that add was given: 0x0700000A read from its low byte up is 0A 00 00
  // 07, that is 10.0.0.7.
  install.writeFile(folderOf(t) + "ip", "10.0.0.7\n");
  openMainPage();
  ASSERT_EQ(currentTerminal, t);
  // The two sets merge into one list ordered by code. Option 3 is in both and appears once, and
  // 200 comes from the terminal alone.
  EXPECT_EQ(rowNums(), "3 6 66 200 ");
  const std::vector<std::string> shown = rows();
  ASSERT_EQ(shown.size(), 4u);
  // The code is padded to three digits and followed by its name. Option 200 below has no name to
  // show, so its cell holds the number alone.
  EXPECT_EQ(shown[0], "003 Маршрутизатор|10.0.0.1|/Параметр терминала/");
  EXPECT_EQ(shown[1], "006 DNS серверы|192.0.2.1, 192.0.2.53|/Значение параметра по умолчанию/");
  EXPECT_EQ(shown[2], "066 Имя узла сервера загрузки|[auto]|/Значение параметра по умолчанию/");
  EXPECT_EQ(shown[3], "200|<b>x</b>|/Параметр терминала/");  // the value stays text
  EXPECT_EQ(ui.count("widget#terminals_DHCP b"), 0u);
  // With no row chosen yet, the first one becomes current. The remove button works on the current
  // row, so a test may click it straight after the page opens.
  EXPECT_TRUE(ui.has_state("widget#terminals_DHCP > option[num=\"3\"]", STATE_CURRENT));
  EXPECT_EQ(utf8(ui.text("b#terminal_ip")), "10.0.0.7");
  EXPECT_EQ(utf8(ui.find("input#terminal_comment").get_value()), "Касса");
  EXPECT_EQ(utf8(ui.find("input#terminal_host").get_value()), "alpha");
  // No boot type was set for this terminal, and the select then stands on the entry with value 0.
  EXPECT_TRUE(ui.has_state("select#boot_type > option[value=\"0\"]", STATE_CURRENT | STATE_CHECKED));
  EXPECT_EQ(display("div#div_ignored"), "none");
  EXPECT_FALSE(saveLit());
}

TEST_F(dhcpPaneTest, anIgnoredTerminalShowsTheNoticeInsteadOfItsOptions) {
  struct row {
    const char* name;
    std::uint32_t flag;
    std::vector<const char*> listed;
    bool ignored;
  };
  // The flag turns the meaning of the list round. In mode 0 the listed terminals are ignored; in
  // mode 1 the listed ones are served and the others ignored. Both modes are tried with the
  // terminal on the list and off it.
  const row rows[] = {
      {"mode 0, listed", 0, {"00:1A:2B:00:00:01"}, true},
      {"mode 0, not listed", 0, {"00:1A:2B:00:00:09"}, false},
      {"mode 1, not listed", 1, {"00:1A:2B:00:00:09"}, true},
      {"mode 1, listed", 1, {"00:1A:2B:00:00:01"}, false},
  };
  add("00:1A:2B:00:00:01", "alpha");
  openMainPage();
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    ignoreList(r.flag, r.listed);
    // The decision is checked before the pane is refreshed, so a failure shows whether the list or
    // the display is wrong.
    EXPECT_EQ(isDhcpIgnored(macOf("00:1A:2B:00:00:01")), r.ignored);
    refreshTerminalDhcpPane();
    EXPECT_EQ(display("widget#terminals_DHCP"), r.ignored ? "none" : "block");
    EXPECT_EQ(display("div#div_dhcpbtns"), r.ignored ? "none" : "block");
    EXPECT_EQ(display("div#div_ignored"), r.ignored ? "block" : "none");
  }
}

TEST_F(dhcpPaneTest, aTerminalWithoutAnAddressShowsADash) {
  // Neither an address argument nor an "ip" file is given, so there is no address from any source.
  add("00:1A:2B:00:00:01", "alpha");
  openMainPage();
  EXPECT_EQ(utf8(ui.text("b#terminal_ip")), "-");
}

TEST_F(dhcpPaneTest, saveWritesBootTypeOptionsCommentAndHostAndRestoreReadsThemBack) {
  ::terminal* t = add("00:1A:2B:00:00:01", "alpha");
  // A boot type other than 0 makes the save create the "boot_type" file. The test needs that file
  // to exist, so that its removal further down proves something.
  t->setBootType(2);
  // Option 12 holds the same text as the host name. Saving a new host must therefore carry the
  // option along, which the check of "012.str" relies on.
  setOption(t->options, 12, "alpha", dhcpTypeStr);
  ASSERT_TRUE(t->terminalDHCP::save());
  openMainPage();
  const std::string folder = folderOf(t);
  ASSERT_TRUE(install.exists(folder + "boot_type"));

  // Edits as the browser sends them: the marks light the pair.
  ASSERT_TRUE(ui.set_value("input#terminal_comment", u"Склад 2"));
  // Typing a host name sets two marks, the pane's own and the host's, while the comment and the
  // boot type set just the pane's.
  ASSERT_TRUE(ui.set_value("input#terminal_host", u"bravo"));
  ASSERT_TRUE(ui.choose("select#boot_type", "option[value=\"0\"]"));
  EXPECT_TRUE(console().dhcpPaneModified);
  EXPECT_TRUE(console().hostNameModified);
  EXPECT_TRUE(saveLit());
  ASSERT_TRUE(ui.click("button#terminals_dhcp_save"));
  EXPECT_FALSE(saveLit());
  EXPECT_FALSE(console().dhcpPaneModified || console().hostNameModified);
  EXPECT_EQ(install.readFile(folder + "comment"), commentFile(u"Склад 2"));
  // rfind with position 0 tests that the text starts with "bravo" and allows whatever ends the
  // file, such as a line break or a closing null.
  EXPECT_EQ(install.readFile(folder + "host").rfind("bravo", 0), 0u);
  EXPECT_FALSE(install.exists(folder + "boot_type"));  // "as all terminals" has no file
  EXPECT_EQ(install.readFile(folder + "012.str").rfind("bravo", 0), 0u) << "the own host-name option follows";

  // The host emptied: its file goes.
  ASSERT_TRUE(ui.set_value("input#terminal_host", u""));
  ASSERT_TRUE(ui.click("button#terminals_dhcp_save"));
  EXPECT_FALSE(install.exists(folder + "host"));

  // Restore drops what was typed and reads the folder again.
  ASSERT_TRUE(ui.set_value("input#terminal_comment", u"Черновик"));
  // The option is dropped from memory alone, and its file stays. It can be found again at the end
  // only if the restore really reads the folder.
  t->options.erase(12);
  ASSERT_TRUE(ui.click("button#terminals_dhcp_restore"));
  EXPECT_FALSE(saveLit());
  // The draft was typed but not saved, so the folder still holds the comment of the first save.
  EXPECT_EQ(utf8(ui.find("input#terminal_comment").get_value()), "Склад 2");
  EXPECT_NE(t->options.find(12), nullptr);
}

// The terminal answering the minute request, while the pane holds edits, must not take them back.
TEST_F(dhcpPaneTest, unsavedEditsSurviveAnAnnounceOfTheCurrentTerminal) {
  // Option 3 exists both as a default and as the terminal's own. Removing the own one leaves a
  // visible row, whose value tells which of the two is in force.
  dhcpOptionSet defaults;
  setOption(defaults, 3, std::string("\xC0\x00\x02\x01", 4), dhcpTypeIp);
  saveDefaults(defaults);
  ::terminal* t = add("00:1A:2B:00:00:01", "alpha");
  setOption(t->options, 3, std::string("\x0A\x00\x00\x01", 4), dhcpTypeIp);
  // This save creates "003.ip" in the folder. Until the pane is saved the file stays there, so a
  // refill that ignored the edits would bring the removed option back.
  ASSERT_TRUE(t->terminalDHCP::save());
  t->setComment(u"Старый");
  ASSERT_TRUE(t->saveComment());
  openMainPage();
  ASSERT_TRUE(ui.click("widget#terminals_DHCP > option[num=\"3\"]"));
  ASSERT_TRUE(ui.click("button#terminals_dhcp_remove"));
  ASSERT_TRUE(ui.set_value("input#terminal_comment", u"Новый"));
  ASSERT_TRUE(ui.set_value("input#terminal_host", u"bravo"));
  ASSERT_TRUE(ui.choose("select#boot_type", "option[value=\"2\"]"));

  const std::uint8_t mac[6] = {0x00, 0x1A, 0x2B, 0x00, 0x00, 0x01};
  // The address file changes before the announce, because the address is the one thing the pane
  // must take over while the edits are held.
  install.writeFile(folderOf(t) + "ip", "10.0.0.9\n");
  ASSERT_EQ(onTerminalSeen(mac), t);
  // Queued page work runs before the checks, so a refill that was put off until then would be
  // noticed as well.
  ui.pump();
  EXPECT_EQ(utf8(ui.text("b#terminal_ip")), "10.0.0.9") << "what the terminal reports is shown";
  EXPECT_EQ(utf8(ui.find("input#terminal_comment").get_value()), "Новый");
  EXPECT_EQ(utf8(ui.find("input#terminal_host").get_value()), "bravo");
  EXPECT_TRUE(ui.has_state("select#boot_type > option[value=\"2\"]", STATE_CURRENT));
  EXPECT_EQ(t->options.find(3), nullptr) << "the removed option stays removed";
  EXPECT_EQ(rows().front(), "003 Маршрутизатор|192.0.2.1|/Значение параметра по умолчанию/");
  EXPECT_TRUE(saveLit());

  ASSERT_TRUE(ui.click("button#terminals_dhcp_save"));
  const std::string folder = folderOf(t);
  // Saving turns the removal into a deleted file. Had the file stayed, the next read of the folder
  // would bring the option back.
  EXPECT_FALSE(install.exists(folder + "003.ip"));
  EXPECT_EQ(install.readFile(folder + "comment"), commentFile(u"Новый"));
  // The file holds the boot type as a word: the entry with value 2 is written as "HTTP".
  EXPECT_EQ(install.readFile(folder + "boot_type").rfind("HTTP", 0), 0u) << install.readFile(folder + "boot_type");

  // Without edits the announce fills the pane from the folder again.
  install.writeFile(folder + "host", "charlie\n");
  onTerminalSeen(mac);
  EXPECT_EQ(utf8(ui.find("input#terminal_host").get_value()), "charlie");
}

// A refill the user did not ask for keeps the row the user chose, by its option; another terminal starts at the top.
TEST_F(dhcpPaneTest, theChosenRowStaysAcrossARefillOfTheSameTerminal) {
  dhcpOptionSet defaults;
  // Three options give three rows, and the test chooses the last one. A refill that fell back to
  // the first row would then show "3" instead of "66".
  setOption(defaults, 3, std::string("\xC0\x00\x02\x01", 4), dhcpTypeIp);
  setOption(defaults, 6, std::string("\xC0\x00\x02\x01", 4), dhcpTypeIpList);
  setOption(defaults, 66, "", dhcpTypeStr, true);
  saveDefaults(defaults);
  ::terminal* a = add("00:1A:2B:00:00:01", "alpha");
  ::terminal* b = add("00:1A:2B:00:00:02", "bravo");
  openMainPage();
  ASSERT_EQ(currentTerminal, a);
  const char* current = "widget#terminals_DHCP > option:current";
  ASSERT_TRUE(ui.click("widget#terminals_DHCP > option[num=\"66\"]"));
  ASSERT_EQ(utf8(ui.attribute(current, "num")), "66");

  // Rows that would be written the same are not written again: the same elements, which a screen reader was on.
  const auto row = ui.find(current).get_element_uid();
  const std::uint8_t mac[6] = {0x00, 0x1A, 0x2B, 0x00, 0x00, 0x01};
  ASSERT_EQ(onTerminalSeen(mac), a);
  ui.pump();
  EXPECT_EQ(ui.count(current), 1u);
  EXPECT_EQ(utf8(ui.attribute(current, "num")), "66") << "the terminal reported itself";
  EXPECT_EQ(ui.find(current).get_element_uid(), row) << "the same row, not one made again";
  refreshTerminalDhcpPane();
  EXPECT_EQ(utf8(ui.attribute(current, "num")), "66") << "its files were read again";
  EXPECT_EQ(ui.find(current).get_element_uid(), row);
  // A changed option writes the rows again, and the chosen one stays chosen.
  setOption(defaults, 6, std::string("\xC0\x00\x02\x35", 4), dhcpTypeIpList);
  saveDefaults(defaults);
  refreshTerminalDhcpPane();
  EXPECT_EQ(utf8(ui.attribute(current, "num")), "66") << "rows written again";
  EXPECT_NE(ui.find(current).get_element_uid(), row) << "the changed rows are written";

  ASSERT_TRUE(ui.click("option[tlgID=\"00:1A:2B:00:00:02\"]"));
  ui.pump();
  ASSERT_EQ(currentTerminal, b);
  // The second terminal has a row 66 too, from the same defaults. Seeing "3" therefore proves that
  // the choice was not carried over by its code.
  EXPECT_EQ(utf8(ui.attribute(current, "num")), "3") << "another terminal's options start at the top";
}

TEST_F(dhcpPaneTest, aFailedSaveKeepsTheMarksAndTellsTheUser) {
  ::terminal* t = add("00:1A:2B:00:00:01", "alpha");
  openMainPage();
  ASSERT_TRUE(ui.set_value("input#terminal_comment", u"Новый"));
  const std::string file = folderOf(t) + "comment";
  // Opening, writing and renaming are each set to fail for this file, so the save is stopped
  // whichever of these steps it reaches first.
  for (vxfs::Op op : {vxfs::Op::open, vxfs::Op::write, vxfs::Op::rename}) vxfs::failNext(op, vxfs::consolePath(file));
  // The answer is queued before the save, because the error box opens inside that call and waits
  // for it.
  boxes.answer(vxwin::IDOK);
  EXPECT_FALSE(saveTerminalDhcpPane());
  EXPECT_TRUE(console().dhcpPaneModified);
  EXPECT_TRUE(saveLit());
  ASSERT_EQ(boxes.shown().size(), 1u);
  EXPECT_EQ(boxes.shown()[0].box.caption, u"Ошибка");
  EXPECT_NE(boxes.shown()[0].box.text.find(u"comment"), std::u16string::npos);
  // The save question stops on it too, and the next attempt writes.
  vxfs::clearFaults();
  // The marks kept by the failed attempt are what make this call write again. No edit is repeated
  // in between.
  ASSERT_TRUE(saveTerminalDhcpPane());
  EXPECT_EQ(install.readFile(file), commentFile(u"Новый"));
}

TEST_F(dhcpPaneTest, removingAnOwnOptionShowsTheDefaultAgainAndWritesNothingBeforeSave) {
  dhcpOptionSet defaults;
  setOption(defaults, 67, "default.pxe", dhcpTypeStr);
  saveDefaults(defaults);
  ::terminal* t = add("00:1A:2B:00:00:01", "alpha");
  setOption(t->options, 67, "own.pxe", dhcpTypeStr);
  ASSERT_TRUE(t->terminalDHCP::save());
  openMainPage();
  ASSERT_EQ(rows(), std::vector<std::string>{"067 Имя файла загрузки|own.pxe|/Параметр терминала/"});
  // The only row is already current from the page's opening, so no click on it is needed.
  ASSERT_TRUE(ui.click("button#terminals_dhcp_remove"));
  EXPECT_EQ(rows(), std::vector<std::string>{"067 Имя файла загрузки|default.pxe|/Значение параметра по умолчанию/"});
  EXPECT_TRUE(saveLit());
  EXPECT_TRUE(install.exists(folderOf(t) + "067.str"));
  // A default row has nothing of the terminal's own to remove; the pane stays as it is.
  ASSERT_TRUE(ui.click("button#terminals_dhcp_remove"));
  EXPECT_EQ(rows().size(), 1u);
}

TEST_F(dhcpPaneTest, theEditMarksFollowTheEditedInput) {
  add("00:1A:2B:00:00:01", "alpha");
  openMainPage();
  struct row {
    const char* id;
    bool dhcp, host, text;
  };
  // An edit is sorted by the id of its input. A comment or remote-control edit marks the pane, a
  // host edit marks the pane and the host, the text editor has its own mark, and an unknown id
  // sets none.
  for (const row& r : {row{"terminal_comment", true, false, false}, row{"remote_control", true, false, false},
                       row{"terminal_host", true, true, false}, row{"textConfig", false, false, true},
                       row{"other", false, false, false}}) {
    SCOPED_TRACE(r.id);
    // The marks are reset for each row, otherwise one set by an earlier input would still be there
    // for the next.
    console() = consoleState{};
    htmlayout::dom::element e = htmlayout::dom::element::create("input");
    e.set_attribute("id", wide(r.id).c_str());
    EXPECT_TRUE(onEditFieldChanged(e));
    EXPECT_EQ(console().dhcpPaneModified, r.dhcp);
    EXPECT_EQ(console().hostNameModified, r.host);
    EXPECT_EQ(console().textConfigModified, r.text);
  }
  // An input without an id cannot be assigned to a mark and is reported as not handled, unlike one
  // with an unknown id, which is accepted.
  EXPECT_FALSE(onEditFieldChanged(htmlayout::dom::element::create("input")));
}

// ---------------------------------------------------------------- terminal actions

TEST_F(dhcpPaneTest, hidingTakesTheRowOutUnlessHiddenTerminalsAreListed) {
  ::terminal* a = add("00:1A:2B:00:00:01", "alpha");
  ::terminal* b = add("00:1A:2B:00:00:02", "bravo");
  openMainPage();
  ASSERT_EQ(currentTerminal, a);
  hideTerminal();
  ui.pump();
  EXPECT_TRUE(install.exists(folderOf(a) + "hidden"));
  EXPECT_FALSE(ui.exists("option[tlgID=\"00:1A:2B:00:00:01\"]"));
  // The selection moves on to the neighbour, because a terminal without a row cannot stay the
  // current one.
  EXPECT_EQ(currentTerminal, b);

  // With this filter column hidden terminals keep their rows, so hiding changes the class of the
  // row and leaves the terminal current.
  uiListSettings.setFilterColumn(5);
  hideTerminal();
  ui.pump();
  EXPECT_EQ(utf8(ui.attribute("option[tlgID=\"00:1A:2B:00:00:02\"]", "class")), "hidden_item current");
  EXPECT_EQ(currentTerminal, b);
}

// Removing a terminal whose pane holds edits must not let the neighbour's selection save it back.
TEST_F(dhcpPaneTest, aRemovedTerminalIsGoneWithItsEditsAndTheLastOneLeavesNoCurrentTerminal) {
  ::terminal* a = add("00:1A:2B:00:00:01", "alpha");
  ::terminal* b = add("00:1A:2B:00:00:02", "bravo");
  // The fixture owns its terminals and would delete them at the end. Ownership of the first one is
  // given up here, as the removal would otherwise lead to a second delete of the same object. The
  // second is released further down, just before its own removal.
  owned.front().release();  // the removal deletes the object
  openMainPage();
  const std::string folderA = folderOf(a);
  // This leaves an unsaved edit in the pane. Selecting the neighbour normally leads to a save,
  // which would write the comment into a folder that has just been deleted.
  ASSERT_TRUE(ui.set_value("input#terminal_comment", u"Правка"));
  boxes.answer(vxwin::IDYES);
  removeTerminal();
  ui.pump();
  // One box means that the save question did not come up while the selection moved to the
  // neighbour.
  EXPECT_EQ(boxes.shown().size(), 1u) << "only the removal's own question";
  EXPECT_EQ(boxes.shown()[0].box.text,
            u"Вы действительно хотите удалить терминал со всеми настройками и конфигурационным файлом?");
  EXPECT_FALSE(install.exists(folderA));
  EXPECT_EQ(currentTerminal, b);
  EXPECT_EQ(uiTerminals::findByMAC(macOf("00:1A:2B:00:00:01")), nullptr);
  EXPECT_FALSE(ui.exists("option[tlgID=\"00:1A:2B:00:00:01\"]"));

  // The refusal is tried while the fixture still owns the terminal, so the object stays valid and
  // is released after it.
  boxes.answer(vxwin::IDNO);
  removeTerminal();
  EXPECT_EQ(currentTerminal, b) << "No keeps it";
  owned.back().release();
  boxes.answer(vxwin::IDYES);
  removeTerminal();
  ui.pump();
  EXPECT_EQ(currentTerminal, nullptr);
  EXPECT_FALSE(ui.exists("widget#terminals_widget > option"));
}

TEST_F(dhcpPaneTest, theIgnoreMarksChangeTheListByItsMode) {
  struct row {
    const char* name;
    std::uint32_t flag;
    bool listed;
    bool ignore;
    bool listedAfter;
  };
  // The four rows cover both actions in both modes. To ignore adds the address in mode 0 and
  // removes it in mode 1, and to serve does the reverse. The flag itself must come through
  // unchanged.
  const row rows[] = {
      {"ignore, mode 0: added", 0, false, true, true},
      {"ignore, mode 1: removed", 1, true, true, false},
      {"serve, mode 1: added", 1, false, false, true},
      {"serve, mode 0: removed", 0, true, false, false},
  };
  add("00:1A:2B:00:00:01", "alpha");
  openMainPage();
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    ignoreList(r.flag, r.listed ? std::vector<const char*>{"00:1A:2B:00:00:01"} : std::vector<const char*>{});
    if (r.ignore) markTerminalDhcpIgnored();
    else markTerminalDhcpListened();
    // The list is loaded again into a new object, so the checks see what was saved and not what
    // the action held in memory.
    DHCPIgnoreMACs saved;
    saved.load();
    EXPECT_EQ(saved.flag, r.flag);
    EXPECT_EQ(saved.contains(macOf("00:1A:2B:00:00:01")), r.listedAfter);
    EXPECT_EQ(utf8(ui.attribute("li#DHCPignores", "class")), r.ignore ? "item_checked" : "");
    EXPECT_EQ(utf8(ui.attribute("li#DHCPlistens", "class")), r.ignore ? "" : "item_checked");
    EXPECT_EQ(display("div#div_ignored"), r.ignore ? "block" : "none");
  }
  EXPECT_TRUE(boxes.shown().empty());
}

TEST_F(dhcpPaneTest, aFullIgnoreListRefusesTheAddVisiblyAndTheMarksShowTheListAsSaved) {
  add("00:1A:2B:00:00:01", "alpha");
  openMainPage();
  DHCPIgnoreMACs full;
  full.setFlag(0);
  // These 1024 addresses fill the list. The counter goes into the last two bytes, so i = 1023
  // gives 03 FF and no two are equal. The first byte 02 keeps them apart from the terminal's
  // address, which has to be missing.
  for (std::uint32_t i = 0; i < 1024; ++i) {
    std::uint8_t bytes[6] = {0x02, 0x00, 0x00, 0x00, std::uint8_t(i >> 8), std::uint8_t(i)};
    ASSERT_TRUE(full.add(MAC(bytes)));
  }
  ASSERT_TRUE(full.save());
  boxes.answer(vxwin::IDOK);
  markTerminalDhcpIgnored();
  EXPECT_FALSE(isDhcpIgnored(macOf("00:1A:2B:00:00:01")));
  // The marks follow the saved list and not the wish: the add was refused, so the terminal still
  // counts as served.
  EXPECT_EQ(utf8(ui.attribute("li#DHCPignores", "class")), "");
  EXPECT_EQ(utf8(ui.attribute("li#DHCPlistens", "class")), "item_checked");
  ASSERT_EQ(boxes.shown().size(), 1u);
  EXPECT_EQ(boxes.shown()[0].box.caption, u"Ошибка");
}

TEST_F(dhcpPaneTest, clearingTheFilterShowsTheUnfilteredRowAndEveryItem) {
  add("00:1A:2B:00:00:01", "alpha");
  add("00:1A:2B:00:00:02", "bravo");
  openMainPage();
  // The filtered look is made by hand: the filter row is shown, the unfiltered one hidden, and so
  // is each item. The click has to turn back all three.
  ui.find("div#div_filter").set_style_attribute("display", u"block");
  ui.find("div#div_nofilter").set_style_attribute("display", u"none");
  for (auto& item : ui.find_all("widget#terminals_widget > option")) item.set_style_attribute("display", u"none");
  ASSERT_TRUE(ui.click("button#delete_filter"));
  EXPECT_EQ(display("div#div_filter"), "none");
  EXPECT_EQ(display("div#div_nofilter"), "block");
  EXPECT_EQ(display("option[tlgID=\"00:1A:2B:00:00:01\"]"), "block");
  EXPECT_EQ(display("option[tlgID=\"00:1A:2B:00:00:02\"]"), "block");
}

TEST_F(dhcpPaneTest, emptyingAnElementTakesItsChildrenAndReleasesTheHandedOverReference) {
  add("00:1A:2B:00:00:01", "alpha");
  openMainPage();
  // One element holds a child and loose text, the other is empty. Clearing must manage both
  // without losing count of the references.
  ui.find("div[name=panel-templates]").set_html(std::string("<div id=full><b>x</b>y</div><div id=bare></div>"));
  for (const char* selector : {"div#full", "div#bare"}) {
    htmlayout::dom::element e = ui.find(selector);
    const unsigned before = htmlayout::debug_ref_count(e);
    // This takes the extra reference that clearElementText is expected to give back. A count
    // higher than before would mean a leak, and a lower one a release of a reference still held by
    // e.
    HTMLayout_UseElement(e);
    clearElementText(e);
    EXPECT_EQ(htmlayout::debug_ref_count(e), before) << selector;
    EXPECT_EQ(e.children_count(), 0u) << selector;
    EXPECT_EQ(utf8(e.text()), "") << selector;
  }
}

TEST_F(dhcpPaneTest, theMacGoesToTheClipboardAsUpperCasePairs) {
  // The address is given in lower case, so the upper-case result shows that the text is formed
  // from the parsed address and not copied from the input.
  add("00:1a:2b:0c:0d:0e", "alpha");
  openMainPage();
  copyMacToClipboard();
  EXPECT_EQ(vxwin::clipboardData(vxwin::CF_TEXT).value_or(""), "00:1A:2B:0C:0D:0E");
}

TEST_F(dhcpPaneTest, theSecondMonitorRadiosShowThePanelsOnlyWhileMonitor2IsEdited) {
  add("00:1A:2B:00:00:01", "alpha");
  openMainPage();
  // The two elements that the calls switch between are put in place by hand. One of them is shown
  // at a time.
  ui.find("div[name=panel-workplace2]")
      .set_html(std::string("<div id=M2_panels></div><div id=div_M2_noscreens></div>"));
  hideSecondMonitorPanels();
  // While monitor 1 is edited the call must leave the mark alone, or monitor 2's screens would
  // count as changed without an edit.
  EXPECT_FALSE(console().m2ScreensModified) << "monitor 1 is edited";
  console().editingMonitor2 = true;
  hideSecondMonitorPanels();
  EXPECT_EQ(display("div#M2_panels"), "none");
  EXPECT_EQ(display("div#div_M2_noscreens"), "block");
  EXPECT_TRUE(console().m2ScreensModified);
  showSecondMonitorPanels();
  EXPECT_EQ(display("div#M2_panels"), "block");
  EXPECT_EQ(display("div#div_M2_noscreens"), "none");
}

TEST_F(dhcpPaneTest, aScreenWithTwoConnectionsCannotBeHidden) {
  ::terminal* t = add("00:1A:2B:00:00:01", "alpha");
  openMainPage();
  GUIConfigFile config;
  config.screensM1.deleteAll();  // a new configuration starts with one screen
  addScreen(config, false, 2);
  addScreen(config, false, 1);
  t->setConfig(config);
  // The buttons count screens from 1 and the configuration from 0, so screen_hidden1 belongs to
  // screen 0, which holds two connections, and screen_hidden2 to screen 1 with one.
  ui.find("div[name=panel-workplace1]")
      .set_html(std::string("<button type=checkbox id=screen_hidden1></button>"
                            "<button type=checkbox id=screen_hidden2></button>"));
  boxes.answer(vxwin::IDOK);
  ASSERT_TRUE(ui.click("button#screen_hidden1"));
  // The click itself would check the button. After the refusal the check has to be gone, or the
  // button would disagree with the configuration.
  EXPECT_FALSE(ui.has_state("button#screen_hidden1", STATE_CHECKED));
  EXPECT_FALSE(t->getConfig().isScreenHidden(0, false));
  ASSERT_EQ(boxes.shown().size(), 1u);
  EXPECT_EQ(boxes.shown()[0].box.text, u"Скрытый экран может содержать не более 1 соединения");
  ASSERT_TRUE(ui.click("button#screen_hidden2"));
  EXPECT_TRUE(t->getConfig().isScreenHidden(1, false));
  EXPECT_TRUE(console().screensModified);
}

// ---------------------------------------------------------------- mouse and keys of the main window

class recorderWindow {
 public:
  recorderWindow() {
    hwnd = vxtest::ownClassWindow(u"dhcpPaneTestRecorder", {},
                                  [](HWND, vxwin::UINT, vxwin::WPARAM, vxwin::LPARAM) -> vxwin::LRESULT { return 0; });
  }
  ~recorderWindow() {
    // The window goes before its class, because Windows does not unregister a class while a window
    // of it still exists.
    vxwin::destroyWindow(hwnd);
    vxwin::unregisterClass(u"dhcpPaneTestRecorder");
  }
  // The private messages waiting for the window, in order, taken off its queue.
  std::vector<unsigned> taken() {
    std::vector<unsigned> out;
    vxwin::Msg m;
    // The loop takes each waiting message off the queue and keeps those of this window, numbered
    // from WM_APP: WM_APP + 3 is recorded as 3. Messages for other windows are dropped here.
    while (vxwin::peekMessage(&m))
      if (m.hwnd == hwnd) out.push_back(m.message - vxwin::WM_APP);
    return out;
  }
  HWND hwnd = nullptr;
};

TEST_F(dhcpPaneTest, theDropTableTurnsEachDraggedItemAndPlaceIntoItsMessage) {
  ::terminal* t = add("00:1A:2B:00:00:01", "alpha");
  openMainPage();
  GUIConfigFile config;
  config.screensM1.deleteAll();  // a new configuration starts with one screen
  addScreen(config, false, 2);   // hidden below, and holding connections
  addScreen(config, false, 0);
  addScreen(config, true, 1);
  t->setConfig(config);
  // The hidden flag is set directly on the configuration. Through the pane's button it would be
  // refused, as this screen holds two connections.
  t->getConfig().setScreenHidden(0, true, false);
  const std::string editor =
      "<ul id=templates_list></ul><ul id=templates></ul><div id=trash><span id=lid></span></div>"
      "<ul id=connections></ul><ul id=M2_connections></ul><div id=M2_trash></div>"
      "<ul id=connections_list1 screen=1></ul><ul id=connections_list2 screen=2></ul><div id=nothing></div>";
  struct row {
    const char* name;
    const char* item;  // the dragged element, made in the place it comes from
    const char* from;
    const char* onto;
    bool monitor2;
    std::vector<unsigned> posted;
    const char* idAfter;
  };
  const row rows[] = {
      {"terminal's template onto the trash",
       "<li id=template>t</li>",
       "ul#templates_list",
       "div#trash",
       false,
       {2},
       "template"},
      {"terminal's template inside the trash",
       "<li id=template>t</li>",
       "ul#templates_list",
       "span#lid",
       false,
       {2},
       "template"},
      {"terminal's template elsewhere",
       "<li id=template>t</li>",
       "ul#templates_list",
       "div#nothing",
       false,
       {},
       "template"},
      {"source template into the terminal's list",
       "<li id=sourcetemplate>s</li>",
       "ul#templates",
       "ul#templates_list",
       false,
       {2},
       "template"},
      {"source template onto the trash, not confirmed",
       "<li id=sourcetemplate>s</li>",
       "ul#templates",
       "div#trash",
       false,
       {},
       "sourcetemplate"},
      {"connection onto a visible screen",
       "<li id=connection>c</li>",
       "ul#connections",
       "ul#connections_list2",
       false,
       {3},
       "connectionVsCorrection"},
      {"connection onto a hidden screen that holds one",
       "<li id=connection>c</li>",
       "ul#connections",
       "ul#connections_list1",
       false,
       {7},
       "connectionVsCorrection"},
      {"connection onto the trash, not confirmed",
       "<li id=connection>c</li>",
       "ul#connections",
       "div#trash",
       false,
       {},
       "connectionVsCorrection"},
      {"placed connection moved to another screen",
       "<li id=connectionVsCorrection>c</li>",
       "ul#connections_list1",
       "ul#connections_list2",
       false,
       {3},
       "connectionVsCorrection"},
      {"a screen's list moved",
       "<ul id=connections_list3></ul>",
       "div#nothing",
       "div#trash",
       false,
       {5},
       "connections_list3"},
      {"monitor 2's connection while monitor 2 is edited",
       "<li id=M2_connection>m</li>",
       "ul#M2_connections",
       "div#nothing",
       true,
       {3},
       "M2_connectionVsCorrection"},
      {"monitor 1's connection while monitor 2 is edited",
       "<li id=connection>c</li>",
       "ul#connections",
       "div#nothing",
       true,
       {},
       "connection"},
      {"an item without an id", "<li>x</li>", "ul#templates", "div#trash", false, {}, ""},
  };
  recorderWindow recorder;
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    // The editor's markup is written anew for each row, since a drop may change the dragged
    // element's id or move it to another list.
    ui.find("div[name=panel-templates]").set_html(editor);
    console().editingMonitor2 = r.monitor2;
    htmlayout::dom::element from = ui.find(r.from);
    ASSERT_TRUE(from.set_html(std::string(r.item)));
    // The item has just been made the content of its source list, so the last child is the element
    // to drag.
    htmlayout::dom::element dragged = from.child(from.children_count() - 1);
    boxes.answer(vxwin::IDOK);
    // The recorder stands in as the main window for the length of the drag, so the private
    // messages land in its queue and are not carried out. The real page is put back before the
    // results are read.
    vxapp::setMainWindow(recorder.hwnd);
    ASSERT_TRUE(ui.drag(dragged, ui.find(r.onto)));
    vxapp::setMainWindow(page);
    EXPECT_EQ(recorder.taken(), r.posted);
    EXPECT_EQ(utf8(dragged.attribute("id")), r.idAfter);
  }
  const auto refusals = boxes.shown();
  // Over all rows one box was shown, the refusal of a second connection on the hidden screen.
  ASSERT_EQ(refusals.size(), 1u);
  EXPECT_EQ(refusals[0].box.text, u"Скрытый экран может содержать не более 1 соединения");
  // After the last drop the shared droppedElement must be empty, so that it does not keep a
  // reference to an element of the replaced markup.
  EXPECT_EQ(droppedElement, htmlayout::dom::element());
}

TEST_F(dhcpPaneTest, theSplitterKeepsTheListColumnsWidthAndCtrlKeysSaveOrRestoreExactly) {
  add("00:1A:2B:00:00:01", "alpha");
  openMainPage();
  ASSERT_TRUE(ui.exists("frameset.main_split div.main_frame > splitter#splitter"));
  // The column is given a known place. From left edge 6 to right edge 418 its width is 412, the
  // value the splitter must store.
  ASSERT_TRUE(ui.set_location("div#col_table", HL_RECT{6, 0, 418, 80}));
  ASSERT_TRUE(ui.click("splitter#splitter"));
  EXPECT_EQ(console().terminalsWidth, 412);

  struct row {
    const char* name;
    char letter;
    unsigned alt;
    bool cleared;
    consoleModeNumber mode = terminalsMode;
  };
  // The editor's keys act only while the editor is shown: behind the utilities they would save or restore a
  // terminal the user does not see.
  for (const row& r :
       {row{"Ctrl+Z restores", 'Z', CONTROL_KEY_PRESSED, true}, row{"Ctrl+S saves", 'S', CONTROL_KEY_PRESSED, true},
        row{"Ctrl+Shift+Z does nothing", 'Z', CONTROL_KEY_PRESSED | SHIFT_KEY_PRESSED, false},
        row{"Ctrl+Alt+S does nothing", 'S', CONTROL_KEY_PRESSED | ALT_KEY_PRESSED, false},
        row{"z alone does nothing", 'z', 0, false},
        row{"Ctrl+Z behind the utilities does nothing", 'Z', CONTROL_KEY_PRESSED, false, toolsMode},
        row{"Ctrl+S behind the utilities does nothing", 'S', CONTROL_KEY_PRESSED, false, toolsMode}}) {
    SCOPED_TRACE(r.name);
    // The mark is set before each key. A save or a restore clears it, so a mark still standing
    // shows that the key did nothing.
    setConfigModified(true);
    console().consoleMode = r.mode;
    ui.key(unsigned(r.letter), r.alt, "body");
    // The mode is set back before the check, so a row in the utilities mode does not affect what
    // follows.
    console().consoleMode = terminalsMode;
    EXPECT_EQ(!console().configModified, r.cleared);
  }
  // Enter is the page's own, with or without an id.
  KEY_PARAMS enter{KEY_DOWN, ui.find("body"), 13, 0};
  EXPECT_TRUE(mainOnKey(enter));
  // The same Enter on its way down to the target is not taken: the handler answers the key as it
  // comes back up, and other handlers still get to see it.
  KEY_PARAMS sinking{unsigned(KEY_DOWN) | unsigned(SINKING), ui.find("body"), 13, 0};
  EXPECT_FALSE(mainOnKey(sinking));
}

}  // namespace
