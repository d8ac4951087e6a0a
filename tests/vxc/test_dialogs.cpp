// The add, find, copy-to and terminal IP dialogs, driven inside their modal loops.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/misc3.h"
#include "common/textEncoding.h"
#include "platform/win/arp.h"
#include "platform/win/files.h"
#include "platform/win/iphelper.h"
#include "common/specLoad.h"
#include "common/versionController.h"
#include "tests/support/pluginFiles.h"
#include "tests/support/dialogFixture.h"
#include "vxc/shell/DHCP_IPDialog.h"
#include "vxc/shell/addFindTerminal.h"
#include "vxc/shell/copyToDialog.h"
#include "vxc/terminals/terminalCommands.h"

namespace {

using htmlayout::test::Driver;
using nettest::macOf;
using vxp::ipv4;

// Base of the tests below. inDialog opens a dialog through its second function, runs the script on
// it inside the modal loop and returns what the opening call returned. Message boxes take their
// answers from boxes, so an answer has to be queued before the click that raises its question.
class dialogsTest : public vxctest::dialogFixture {
 protected:
  // Gives an empty text when no box was shown yet, so a comparison fails instead of reading the
  // back of an empty list. A step that shows no box leaves the text of an earlier one here; tests
  // where that matters also check the number of boxes.
  std::u16string lastBox() const {
    const auto shown = boxes.shown();
    return shown.empty() ? std::u16string() : shown.back().box.text;
  }
  // Expects the MAC with dots, as the folders are named, not with the colons that the dialogs and
  // the list use. A plain file of that name does not count as a folder.
  bool folderExists(const char* dotted) const {
    return vxfs::stat(vxtest::TempInstall::console(terminal(dotted))) == vxfs::Kind::folder;
  }
  // Types the form's four values (empty texts clear the input).
  static void fill(Driver& ui, const std::u16string& mac, const std::u16string& ip, const std::u16string& host,
                   const std::u16string& comment) {
    // All four inputs are set on each call, even to empty texts: the form opens filled with the
    // current terminal and keeps earlier values, which would otherwise take part in the next
    // check.
    ui.set_value("input#MACValue", mac);
    ui.set_value("input#IPValue", ip);
    ui.set_value("input#hostValue", host);
    ui.set_value("input#commentValue", comment);
  }
};

// ---------------------------------------------------------------- add

TEST_F(dialogsTest, theAddDialogOpensFilledWithTheCurrentTerminalAndRefusesItAsADuplicate) {
  // The only terminal in the list is also the current one, so the form opens with exactly its
  // values, and submitting it untouched has to collide with it.
  addTerminal("00:1A:2B:00:00:01", "desk1", ipv4(192, 0, 2, 10), u"Бухгалтерия");
  showMainPage();
  ::terminal* added = inDialog<::terminal*>(
      u"RARodoveAddTerminal",
      [&](Driver& ui) {
        EXPECT_EQ(ui.attribute("input#MACValue", "value"), u"00:1A:2B:00:00:01");
        EXPECT_EQ(ui.text("input#IPValue"), u"192.0.2.10");
        EXPECT_EQ(ui.text("input#hostValue"), u"desk1");
        EXPECT_EQ(ui.text("input#commentValue"), u"Бухгалтерия");
        EXPECT_EQ(ui.attribute("input#MACValue", "filter"), u"0~9a~fA~F:");
        // The letters ё, Ё, і, ї and є are listed one by one because their codes lie outside the
        // ranges а~я and А~Я.
        EXPECT_EQ(ui.attribute("input#commentValue", "filter"), u"0~9a~zA~Z._- а~яёА~ЯЁіїє'");
        EXPECT_EQ(ui.attribute("input#commentValue", "novalue"), u" ");
        EXPECT_TRUE(ui.exists("select#options_version") || ui.exists("div span.pending"));
        // Enter inside an input submits the form just as the OK button does.
        ui.enter("input#MACValue");
        EXPECT_EQ(lastBox(),
                  u"В списке уже есть терминал, параметры которого совпадают хотя бы с одним из указанных параметров");
        EXPECT_TRUE(vxwin::isWindow(ui.window()));
      },
      [] { return addTerminalDialog(); });
  // Shows that the script really ran. Had the dialog never opened, its expectations would have
  // been skipped, and the null result and the unchanged count below would hold anyway.
  EXPECT_EQ(scriptsRun, 1);
  EXPECT_EQ(added, nullptr);
  EXPECT_EQ(uiTerminals::all().count(), 1);
}

// Wrong fields are reported together, and a refusal leaves the dialog open. The one listed
// terminal is there because the dialog needs a current terminal to open at all.
TEST_F(dialogsTest, theFormsInputErrorsAreCollectedIntoOneBox) {
  addTerminal("00:1A:2B:00:00:01");
  showMainPage();
  struct row {
    std::u16string mac, ip, host;
    std::u16string box;
  };
  // An empty field is not a format error, so each row isolates its mistake. Row one has dots for
  // colons. Row three has a forbidden MAC and an address of three parts, giving two lines in one
  // box, MAC first. With everything empty the form says that no parameters are given, while a host
  // alone passes that check and then fails for want of a MAC.
  const std::vector<row> rows = {
      {u"00.1A.2B.00.00.09", u"", u"", u"Неверный формат поля MAC.\n"},
      {u"00:00:00:00:00:00", u"", u"",
       u"Указан неверный MAC - 00:00:00:00:00:00, ff:ff:ff:ff:ff:ff, 44:44:44:44:44:44.\n"},
      {u"44:44:44:44:44:44", u"1.2.3", u"",
       u"Указан неверный MAC - 00:00:00:00:00:00, ff:ff:ff:ff:ff:ff, 44:44:44:44:44:44.\n"
       u"Неверный формат поля IP.\n"},
      {u"", u"255.255.255.255", u"", u"Указан неверный IP - 0, 0xffffffff.\n"},
      {u"", u"0.0.0.0", u"", u"Указан неверный IP - 0, 0xffffffff.\n"},
      {u"", u"", u"", u"Не указаны параметры.\n"},
      {u"", u"", u"newhost", u"Не указано или некорректно указано поле MAC"},
  };
  inDialog<::terminal*>(
      u"RARodoveAddTerminal",
      [&](Driver& ui) {
        // One dialog serves all the rows, since none of them closes it.
        for (const row& r : rows) {
          fill(ui, r.mac, r.ip, r.host, u"");
          ui.click("button#addTerminal_ok");
          EXPECT_EQ(lastBox(), r.box) << wideToUtf8(r.mac) << " " << wideToUtf8(r.ip);
          EXPECT_TRUE(vxwin::isWindow(ui.window()));
        }
      },
      [] { return addTerminalDialog(); });
  // Exactly one box came for each row. The two forbidden addresses expect the same text, so
  // lastBox alone could not tell a second box from the first one still being the latest.
  EXPECT_EQ(boxes.shown().size(), rows.size());
  EXPECT_EQ(uiTerminals::all().count(), 1);
}

// A refused terminal leaves no folder behind: it would come back at the next start.
TEST_F(dialogsTest, answeringNoWritesNothingAndYesWritesTheTerminalAndListsIt) {
  addTerminal("00:1A:2B:00:00:01", "desk1", ipv4(192, 0, 2, 10));
  showMainPage();
  // Answers the question whether to create the terminal, which comes only after the input has
  // passed its checks.
  boxes.answer(vxwin::IDNO);
  ::terminal* added = inDialog<::terminal*>(
      u"RARodoveAddTerminal",
      [&](Driver& ui) {
        // The MAC is typed in lower case, while the question below shows it in upper case: it is
        // the parsed value that is printed, not the typed text.
        fill(ui, u"00:1a:2b:00:00:02", u"192.0.2.11", u"desk2", u"Склад");
        ui.click("button#addTerminal_ok");
      },
      [] { return addTerminalDialog(); });
  EXPECT_EQ(added, nullptr);
  // Stops the test here if no box came, because the next lines index into the list.
  ASSERT_EQ(boxes.shown().size(), 1u);
  EXPECT_EQ(boxes.shown()[0].box.text,
            u"Создать терминал с параметрами:\n MAC: 00:1A:2B:00:00:02\n IP: 192.0.2.11\n Host: desk2\n Version: \n"
            u" Comment: Склад\n");
  EXPECT_EQ(boxes.shown()[0].box.caption, u"Внимание");
  EXPECT_EQ(boxes.shown()[0].box.flags, vxwin::MB_YESNO);
  EXPECT_FALSE(folderExists("00.1A.2B.00.00.02"));
  EXPECT_EQ(uiTerminals::all().count(), 1);

  boxes.answer(vxwin::IDYES);
  // The leading :: picks the free function; inside the fixture a plain addTerminal would find the
  // helper that adds a terminal without any dialog. This run repeats the refused values, so it
  // also shows that the refusal left nothing in the list to collide with.
  inDialog<void>(
      u"RARodoveAddTerminal",
      [&](Driver& ui) {
        fill(ui, u"00:1A:2B:00:00:02", u"192.0.2.11", u"desk2", u"Склад");
        ui.enter("input#commentValue");
        EXPECT_FALSE(vxwin::isWindow(ui.window()));
      },
      [] { ::addTerminal(); });
  ASSERT_EQ(uiTerminals::all().count(), 2);
  ::terminal* t = uiTerminals::findByMAC(macOf("00:1A:2B:00:00:02"));
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(currentTerminal, t);
  EXPECT_TRUE(folderExists("00.1A.2B.00.00.02"));
  EXPECT_EQ(install.readFile(terminal("00.1A.2B.00.00.02") + "ip"), "192.0.2.11");
  EXPECT_STREQ(t->host, "desk2");
  EXPECT_EQ(std::u16string(t->getComment()), u"Склад");
  Driver mainUi(mainHwnd);
  // The list on the main page identifies the terminal by its MAC with colons, while its folder
  // above carries the same MAC with dots.
  EXPECT_TRUE(mainUi.exists("widget#terminals_widget option[tlgID=\"00:1A:2B:00:00:02\"]"));
}

// The chosen version reaches the new terminal's folder only with the terminal, after the user agreed.
TEST_F(dialogsTest, theChosenVersionIsWrittenOnlyWithTheAddedTerminal) {
  // One version folder is scanned and the matching plug-in loaded before the main page is shown,
  // so the dialog has a version to offer. Without an installed version the question prints an
  // empty Version line, as in the previous test.
  const std::string root = install.folder(6) + "versions/";
  install.writeFile(root + "6.2.79/version", "6.2.79\n");
  installedVersions.scan(vxtest::TempInstall::console(root).c_str());
  specLibraries.loadLibrary(vxtest::TempInstall::console(vxtest::pluginFolder("6.2.79")).c_str());
  addTerminal("00:1A:2B:00:00:01");
  showMainPage();
  // Answers are used in order: No goes to run 0, Yes to run 1. Both runs type the same MAC, so the
  // second succeeds only if the first left no terminal in the list.
  boxes.answer(vxwin::IDNO).answer(vxwin::IDYES);
  for (int run = 0; run < 2; ++run) {
    inDialog<::terminal*>(
        u"RARodoveAddTerminal",
        [&](Driver& ui) {
          EXPECT_EQ(ui.text("select#options_version caption"), u"6.2.79");
          fill(ui, u"00:1A:2B:00:00:05", u"", u"", u"");
          ui.click("button#addTerminal_ok");
          EXPECT_EQ(folderExists("00.1A.2B.00.00.05"), run == 1);  // refused: nothing on disk
        },
        [] { return addTerminalDialog(); });
  }
  ASSERT_EQ(boxes.shown().size(), 2u);
  EXPECT_NE(boxes.shown()[0].box.text.find(u"\n Version: 6.2.79\n"), std::u16string::npos);
  EXPECT_EQ(install.readFile(terminal("00.1A.2B.00.00.05") + "version"), "6.2.79");
  ::terminal* t = uiTerminals::findByMAC(macOf("00:1A:2B:00:00:05"));
  ASSERT_NE(t, nullptr);
  EXPECT_NE(t->getSpec(), nullptr);
}

// The table holds 1024 terminals. A full one refuses a new terminal before anything is asked or written; one
// that terminals announcing themselves fill while the question is open is told after the save (the folder stays
// for a later start), not left to show nothing.
TEST_F(dialogsTest, aFullListIsToldInsteadOfAddingATerminalNobodySees) {
  const std::u16string full = u"Список терминалов заполнен: в нём уже 1024 терминала. Новый терминал не добавлен.";
  addTerminal("00:1A:2B:00:00:01");
  showMainPage();
  // Adds terminals until the table holds count of them, and does nothing if it already does. The
  // running index gives the last two bytes of the MAC: 1 becomes 00:01 and 1023, which is 0x3FF,
  // becomes 03:FF. The fourth byte, 10, keeps these MACs apart from those typed in the tests.
  auto fillTableTo = [](std::int32_t count) {
    for (std::int32_t i = uiTerminals::all().count(); i < count; ++i) {
      // Six pairs of digits and five colons make 17 characters, plus the closing zero.
      char mac[18];
      std::snprintf(mac, sizeof mac, "00:1A:2B:10:%02X:%02X", i >> 8, i & 0xFF);
      ASSERT_TRUE(uiTerminals::add(new ::terminal(macOf(mac), 0, "", u"")));
    }
  };
  // The order of the cases matters: the table only grows during this test, so the case that starts
  // one short of the limit has to come before the one that starts full.
  const struct {
    const char* name;
    std::int32_t before;  // terminals in the table when the dialog opens
    bool fillWhileAsked;  // terminals that announce themselves fill it while the question is open
    bool asked;           // the question "Создать терминал…" came
    bool folderWritten;
  } cases[] = {{"filled while asked", terminalTable::capacity - 1, true, true, true},
               {"full before", terminalTable::capacity, false, false, false}};
  // A separate MAC for each case: the first leaves its folder on disk, and the folder check of the
  // second must not find that one.
  const char* macs[] = {"00:1A:2B:00:00:07", "00:1A:2B:00:00:08"};
  for (size_t c = 0; c < 2; ++c) {
    SCOPED_TRACE(cases[c].name);
    fillTableTo(cases[c].before);
    // Forgets the boxes of the previous case, so that the counts below belong to this case alone.
    boxes.clear();
    if (cases[c].fillWhileAsked) {
      // Runs while the question is open: it takes the last free place and then answers Yes, so the
      // table is full only after the user has agreed.
      boxes.then([&](const vxwin::MessageBoxInfo&) -> std::optional<int> {
        fillTableTo(terminalTable::capacity);
        return vxwin::IDYES;
      });
    }
    const std::u16string mac(macs[c], macs[c] + std::strlen(macs[c]));
    ::terminal* added = inDialog<::terminal*>(
        u"RARodoveAddTerminal",
        [&](Driver& ui) {
          fill(ui, mac, u"", u"", u"");
          ui.click("button#addTerminal_ok");
          EXPECT_EQ(lastBox(), full);
          // Filled during the question, the terminal has already been saved and the dialog closes.
          // Full from the start, nothing was saved and the user can still change the form.
          EXPECT_EQ(vxwin::isWindow(ui.window()), !cases[c].fillWhileAsked) << "a refusal keeps the dialog open";
        },
        [] { return addTerminalDialog(); });
    EXPECT_EQ(added, nullptr);
    const auto shown = boxes.shown();
    // Two boxes are the question and then the error; one box is the error alone, with no question
    // asked.
    ASSERT_EQ(shown.size(), cases[c].asked ? 2u : 1u);
    EXPECT_EQ(shown.back().box.caption, u"Ошибка");
    EXPECT_EQ(shown.back().box.flags, vxwin::MB_OK);
    std::string dotted = macs[c];
    std::replace(dotted.begin(), dotted.end(), ':', '.');
    EXPECT_EQ(folderExists(dotted.c_str()), cases[c].folderWritten);
    // The terminal is absent from the table even in the case where its folder was written.
    EXPECT_EQ(uiTerminals::findByMAC(macOf(macs[c])), nullptr);
    EXPECT_EQ(uiTerminals::all().count(), terminalTable::capacity);
  }
}

// No terminal is added here, so there is no current one. Both functions are called directly rather
// than through inDialog because they must return without opening a window; each leaves one report
// under its own position.
TEST_F(dialogsTest, eitherDialogNeedsACurrentTerminal) {
  EXPECT_EQ(addTerminalDialog(), nullptr);
  findTerminalDialog();
  EXPECT_EQ(reportsAt("addFindTerminal:400"), 1);
  EXPECT_EQ(reportsAt("addFindTerminal:410"), 1);
  EXPECT_TRUE(vxwin::findWindows(u"RARodoveAddTerminal").empty());
}

TEST_F(dialogsTest, theArpFillLooksTheAddressUpByTheMacElseTheMacByTheAddress) {
  addTerminal("00:1A:2B:00:00:01");
  showMainPage();
  arp::FixedNeighbourSource table;
  arp::Entry e;
  e.ip = ipv4(192, 0, 2, 77);
  const std::uint8_t mac[6] = {0xAA, 0xBB, 0xCC, 0x00, 0x00, 0x07};
  for (int i = 0; i < 6; ++i) e.phys[i] = mac[i];
  e.physLength = 6;
  e.valid = true;
  table.entries = {e};
  // The source is a local object installed globally by pointer, so it has to be taken out again
  // before the test returns.
  arp::setNeighbourSource(&table);
  inDialog<::terminal*>(
      u"RARodoveAddTerminal",
      [&](Driver& ui) {
        fill(ui, u"AA:BB:CC:00:00:07", u"10.0.0.1", u"", u"");
        ui.click("button#addARP");
        EXPECT_EQ(ui.text("input#IPValue"), u"192.0.2.77");  // the typed address is overwritten
        // With the MAC empty the same entry is searched the other way round, by its address.
        fill(ui, u"", u"192.0.2.77", u"", u"");
        ui.click("button#addARP");
        EXPECT_EQ(ui.text("input#MACValue"), u"AA:BB:CC:00:00:07");
        fill(ui, u"", u"192.0.2.78", u"", u"");
        ui.click("button#addARP");
        EXPECT_EQ(ui.text("input#MACValue"), u"");  // nothing found: nothing said
        fill(ui, u"", u"", u"", u"");
        ui.click("button#addARP");
        EXPECT_EQ(lastBox(), u"Не указаны параметры.\n");
      },
      [] { return addTerminalDialog(); });
  arp::setNeighbourSource(nullptr);
  EXPECT_EQ(boxes.shown().size(), 1u);
}

// ---------------------------------------------------------------- find

TEST_F(dialogsTest, findComparesByTheFirstCriterionBothSidesHave) {
  // The last two comments differ only in case, so both match the search below and the list order
  // decides between them. The third terminal has no address.
  addTerminal("00:1A:2B:00:00:01", "desk1", ipv4(192, 0, 2, 10), u"Front Office");
  addTerminal("00:1A:2B:00:00:02", "desk2", ipv4(192, 0, 2, 11), u"Back office");
  addTerminal("00:1A:2B:00:00:03", "desk3", 0, u"back OFFICE");
  showMainPage();
  Driver mainUi(mainHwnd);
  // Reads the selection on the main page, not in the dialog: a successful search shows its result
  // by moving that selection while the dialog stays open for the next one.
  auto selected = [&] { return mainUi.attribute("widget#terminals_widget option:current", "tlgID"); };
  inDialog<void>(
      u"RARodoveFindTerminal",
      [&](Driver& ui) {
        // Only a comment: comments alone, Latin letters without case; the first listed match wins.
        fill(ui, u"", u"", u"", u"BACK office");
        ui.click("button#findTerminal_ok");
        EXPECT_EQ(selected(), u"00:1A:2B:00:00:02");
        EXPECT_TRUE(vxwin::isWindow(ui.window()));
        // A matching host does not count when both sides have valid MACs that differ.
        fill(ui, u"00:1A:2B:00:00:09", u"", u"desk3", u"");
        ui.click("button#findTerminal_ok");
        EXPECT_EQ(lastBox(), u"Терминал с заданными параметрами не найден");
        EXPECT_EQ(boxes.shown().back().box.caption, u"Внимание");
        // With the MAC left empty the comparison gets as far as the host, which also ignores case:
        // DESK3 finds desk3, the terminal the previous search rejected because of its MAC.
        fill(ui, u"", u"", u"DESK3", u"");
        ui.enter("input#hostValue");
        EXPECT_EQ(selected(), u"00:1A:2B:00:00:03");
        ui.click("button#findTerminal_clear");
        for (const char* id : {"input#MACValue", "input#IPValue", "input#hostValue", "input#commentValue"})
          EXPECT_EQ(ui.text(id), u"");
        ui.escape("input#MACValue");
        EXPECT_FALSE(vxwin::isWindow(ui.window()));
      },
      [] { findTerminalDialog(); });
  // Only the failed search showed a box.
  EXPECT_EQ(boxes.shown().size(), 1u);
  // The main window takes input again once the modal dialog has closed.
  EXPECT_TRUE(vxwin::isWindowEnabled(mainHwnd));
}

// ---------------------------------------------------------------- copy to

class copyToTest : public dialogsTest {
 protected:
  ::terminal *source = nullptr, *emptyOne = nullptr, *configured = nullptr;
  // The configured terminal is added before the empty one, so a selection that simply starts at
  // the first row would be noticed. The current terminal is set last, after the main page is
  // shown, so that each test starts from the source.
  void SetUp() override {
    dialogsTest::SetUp();
    source = addTerminal("00:1A:2B:00:00:01", "src", ipv4(192, 0, 2, 1));
    configured = addTerminal("00:1A:2B:00:00:02", "cfg", ipv4(192, 0, 2, 2));
    emptyOne = addTerminal("00:1A:2B:00:00:03", "", ipv4(192, 0, 2, 3));
    source->getConfig().options.set("Resolution", u"1024x768", nullptr);
    configured->getConfig().options.set("Resolution", u"800x600", nullptr);
    showMainPage();
    currentTerminal = source;
  }
};

TEST_F(copyToTest, aSourceWithoutConfigurationOpensNoDialog) {
  currentTerminal = emptyOne;
  EXPECT_FALSE(copyToDialog());
  EXPECT_EQ(lastBox(),
            u"Конфигурационный файл для выбранного терминала не создан. Невозможно копировать конфигурацию в другой "
            u"терминал.");
}

TEST_F(copyToTest, theTableListsTheOthersAndStartsAtTheFirstWithoutConfiguration) {
  // Meant for the question about overwriting the configured target; picking the empty one would
  // ask nothing.
  boxes.answer(vxwin::IDCANCEL);
  const bool copied = inDialog<bool>(
      u"VXCOPYTO",
      [&](Driver& ui) {
        // Three terminals exist and the source is left out of its own list of targets.
        EXPECT_EQ(ui.count("table#copyto_list tr"), 2u);
        EXPECT_FALSE(ui.exists("tr[tlgID=\"00:1A:2B:00:00:01\"]"));
        // The row for 02 stands earlier but has a configuration, so the selection starts at 03.
        EXPECT_EQ(ui.attribute("tr:current", "tlgID"), u"00:1A:2B:00:00:03");
        EXPECT_EQ(ui.attribute("tr[tlgID=\"00:1A:2B:00:00:03\"] td", "titleid"), u"empty");
        EXPECT_FALSE(ui.has_attribute("tr[tlgID=\"00:1A:2B:00:00:02\"] td", "class"));
        // A configured target asks first; Cancel copies nothing and the dialog stays.
        ui.click("tr[tlgID=\"00:1A:2B:00:00:02\"] td");
        ui.click("button#copyto_ok");
        EXPECT_NE(lastBox().find(u"У выбранного терминала есть непустой конфигурационный файл."), std::u16string::npos);
        EXPECT_TRUE(vxwin::isWindow(ui.window()));
        ui.escape();
      },
      [] { return copyToDialog(); });
  EXPECT_FALSE(copied);
  EXPECT_EQ(configured->getConfig().options.get("Resolution", nullptr), std::u16string(u"800x600"));
  EXPECT_EQ(currentTerminal, source);
}

TEST_F(copyToTest, anEmptyTargetIsOverwrittenWithoutAQuestionSavedAndMadeCurrent) {
  // Enter is pressed without choosing a row, so the copy goes to the one selected at the start,
  // the terminal without configuration.
  const bool copied = inDialog<bool>(
      u"VXCOPYTO", [&](Driver& ui) { ui.enter(); }, [] { return copyToDialog(); });
  EXPECT_TRUE(copied);
  EXPECT_TRUE(boxes.shown().empty());
  EXPECT_EQ(currentTerminal, emptyOne);
  EXPECT_EQ(std::u16string(emptyOne->getConfig().options.get("Resolution", nullptr)), u"1024x768");
  // The copied option above could exist in memory only; a file with content shows that it was also
  // saved.
  EXPECT_NE(install.readFile(terminal("00.1A.2B.00.00.03") + "config.vxc"), "");
}

// A failed save was reported as a copy: the user believed the target configured.
TEST_F(copyToTest, aFailedSaveIsShownTheTargetReloadedAndNothingReportedAsCopied) {
  // Both the rename and the open are made to fail for this one file, so that the save cannot get
  // through by either of them.
  vxfs::failNext(vxfs::Op::rename, vxtest::TempInstall::console(terminal("00.1A.2B.00.00.03") + "config.vxc"));
  vxfs::failNext(vxfs::Op::open, vxtest::TempInstall::console(terminal("00.1A.2B.00.00.03") + "config.vxc"));
  const bool copied = inDialog<bool>(
      u"VXCOPYTO",
      [&](Driver& ui) {
        ui.click("button#copyto_ok");
        EXPECT_TRUE(vxwin::isWindow(ui.window()));
      },
      [] { return copyToDialog(); });
  // Removes a fault the save did not use up, which would otherwise strike a later access to the
  // file.
  vxfs::clearFaults();
  EXPECT_FALSE(copied);
  EXPECT_NE(lastBox().find(u"config.vxc"), std::u16string::npos);
  EXPECT_EQ(currentTerminal, source);
  // The options copied in memory are gone again, so the target matches the disk, where nothing was
  // saved.
  EXPECT_TRUE(emptyOne->getConfig().isEmpty());
}

// ---------------------------------------------------------------- terminal IP

class ipDialogTest : public dialogsTest {
 protected:
  ::terminal *t = nullptr, *other = nullptr;
  // Two terminals with different addresses, so that one can collide with the other. The setIP call
  // puts the address into the ip file as well, and the tests of refused and failed saves expect to
  // find it there unchanged.
  void SetUp() override {
    dialogsTest::SetUp();
    t = addTerminal("00:1A:2B:00:00:01", "", ipv4(192, 0, 2, 10));
    other = addTerminal("00:1A:2B:00:00:02", "", ipv4(192, 0, 2, 20));
    ASSERT_TRUE(t->terminalID::setIP(ipv4(192, 0, 2, 10)));
    currentTerminal = t;
  }
  std::string ipFile() const { return install.readFile(terminal("00.1A.2B.00.00.01") + "ip"); }
  // Returns the dialog's own result: true after a changed address was saved, false after a cancel
  // or a save without an edit.
  bool run(const std::function<void(Driver&)>& script) {
    return inDialog<bool>(u"VXIP", script, [] { return DHCP_IPDialog(); });
  }
};

TEST_F(ipDialogTest, refusedAddressesKeepTheDialogOpenAndChangeNothing) {
  struct row {
    std::u16string typed;
    int answer;  // of the range question, 0 when none is asked
    std::u16string box;
  };
  const std::vector<row> rows = {
      {u"192.168.1.300", 0, u"Указан неверный IP."},
      {u"192.0.2.20", 0, u"Найден терминал с совпадающим IP."},
      {u"255.255.255.255", 0, u"Указан неверный IP."},
      {u"203.0.113.5", vxwin::IDNO,
       u"Указанный IP не соответствует ни одному интерфейсу на этом сервере. Сохранить все равно?"},
  };
  run([&](Driver& ui) {
    for (const row& r : rows) {
      // An answer is queued only for the row that asks; queued for the others it would stay unused
      // and answer a later question.
      if (r.answer) boxes.answer(r.answer);
      ui.set_value("input#terminal_ip", r.typed);
      ui.click("button#terminalIP_save");
      EXPECT_EQ(lastBox(), r.box) << wideToUtf8(r.typed);
      EXPECT_TRUE(vxwin::isWindow(ui.window()));
    }
    // The mark follows the text as it is typed, without a save: the last row left a well-formed
    // address, so it is off, and the next value turns it on.
    EXPECT_EQ(ui.attribute("input#terminal_ip", "class"), u"");
    ui.set_value("input#terminal_ip", u"192.168.1.300");
    EXPECT_EQ(ui.attribute("input#terminal_ip", "class"), u"error");
  });
  // Memory and file are checked separately, since either could have changed without the other.
  EXPECT_EQ(t->ip, ipv4(192, 0, 2, 10));
  EXPECT_EQ(ipFile(), "192.0.2.10");
}

TEST_F(ipDialogTest, theAddressIsWrittenBeforeTheRestartIsOffered) {
  std::string fileWhenAsked;
  boxes.answer(vxwin::IDYES);  // outside every interface: save all the same
  // The file is read while the restart question is still open. Read after the dialog, it would
  // show only that the address was written at some time, not that it was written first.
  boxes.then([&](const vxwin::MessageBoxInfo&) {
    fileWhenAsked = ipFile();
    return vxwin::IDNO;  // no restart: nothing leaves this machine
  });
  const bool changed = run([&](Driver& ui) {
    EXPECT_EQ(ui.text("input#terminal_ip"), u"192.0.2.10");
    ui.set_value("input#terminal_ip", u"203.0.113.5");
    ui.enter("input#terminal_ip");
    EXPECT_FALSE(vxwin::isWindow(ui.window()));
  });
  // The address counts as changed although the restart was declined.
  EXPECT_TRUE(changed);
  ASSERT_EQ(boxes.shown().size(), 2u);
  EXPECT_EQ(boxes.shown()[1].box.caption, u"Varnex");
  EXPECT_EQ(fileWhenAsked, "203.0.113.5");
  EXPECT_EQ(t->ip, ipv4(203, 0, 113, 5));
}

// The restart goes to the address the terminal had before; both addresses are loopback ones here, so the
// command stays on this machine whatever happens.
TEST_F(ipDialogTest, theRestartGoesToThePreviousAddress) {
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  int on = 1;
  ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_port = htons(514);
  // The value from ipv4 goes into the socket address unconverted, so it is already in network byte
  // order, unlike the port above.
  at.sin_addr.s_addr = ipv4(127, 0, 0, 1);
  // Ports below 1024 normally need special rights, so a failure here says nothing about the dialog
  // and the test is skipped, not failed.
  if (::bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 || ::listen(listener, 4) != 0) {
    ::close(listener);
    GTEST_SKIP() << "port 514 on 127.0.0.1 is not ours (needs root and a free port)";
  }
  t->ip = ipv4(127, 0, 0, 1);
  // The listener accepts connections but never replies, so the wait for an answer is kept short.
  setTerminalReplyTimeoutForTests(200);
  boxes.answer(vxwin::IDYES).answer(vxwin::IDYES);  // outside the interfaces: all the same; restart: yes
  EXPECT_TRUE(run([&](Driver& ui) {
    ui.set_value("input#terminal_ip", u"127.0.0.2");
    ui.click("button#terminalIP_save");
  }));
  // The dialog has already closed by now, but the system completes a connection while it waits in
  // the listen queue, so it can still be collected here.
  const int accepted = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK);
  EXPECT_GE(accepted, 0) << "no command reached the previous address";
  if (accepted >= 0) ::close(accepted);
  ::close(listener);
  EXPECT_EQ(t->ip, ipv4(127, 0, 0, 2));
  EXPECT_EQ(ipFile(), "127.0.0.2");
}

// The address used to change in memory and the restart to be offered before the file was written; a failed
// write then left the console and the terminal disagreeing.
TEST_F(ipDialogTest, aFailedWriteRestoresTheOldAddressAndOffersNoRestart) {
  // As with the failed copy, both steps of writing are blocked for this file. The single Yes
  // answers the interface question; the second box has to be the error, not an offer to restart.
  vxfs::failNext(vxfs::Op::rename, vxtest::TempInstall::console(terminal("00.1A.2B.00.00.01") + "ip"));
  vxfs::failNext(vxfs::Op::open, vxtest::TempInstall::console(terminal("00.1A.2B.00.00.01") + "ip"));
  boxes.answer(vxwin::IDYES);
  run([&](Driver& ui) {
    ui.set_value("input#terminal_ip", u"203.0.113.5");
    ui.click("button#terminalIP_save");
    EXPECT_TRUE(vxwin::isWindow(ui.window()));
  });
  vxfs::clearFaults();
  // The new address is taken back in memory, so the console again agrees with the file, which
  // still has the old one.
  EXPECT_EQ(t->ip, ipv4(192, 0, 2, 10));
  EXPECT_EQ(ipFile(), "192.0.2.10");
  ASSERT_EQ(boxes.shown().size(), 2u);
  EXPECT_NE(boxes.shown()[1].box.text.find(u"ip"), std::u16string::npos);
  EXPECT_EQ(boxes.shown()[1].box.caption, u"Ошибка");
}

TEST_F(ipDialogTest, anEmptiedAddressIsClearedWithoutQuestionAndCancelReportsNothing) {
  // An empty text means no address, so neither the interface question nor the restart offer
  // applies: the address becomes 0 and the file reads as empty.
  EXPECT_TRUE(run([&](Driver& ui) {
    ui.set_value("input#terminal_ip", u"");
    ui.click("button#terminalIP_save");
  }));
  EXPECT_TRUE(boxes.shown().empty());
  EXPECT_EQ(t->ip, 0u);
  EXPECT_EQ(ipFile(), "");
  // Its own address again is no conflict; cancelled, the run reports nothing.
  EXPECT_FALSE(run([&](Driver& ui) {
    ui.set_value("input#terminal_ip", u"192.0.2.21");
    ui.click("button#terminalIP_cancel");
  }));
  // Saving without an edit closes the dialog but reports no change.
  EXPECT_FALSE(run([&](Driver& ui) {
    // The first run left the address at 0 and the cancelled edit was dropped, so the form opens
    // empty and saving it as it stands changes nothing.
    ui.click("button#terminalIP_save");
    EXPECT_FALSE(vxwin::isWindow(ui.window()));
  }));
}

}  // namespace
