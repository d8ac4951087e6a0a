// The add and find dialogs, driven inside their modal loops.
#include "common/specLoad.h"
#include "common/textEncoding.h"
#include "common/versionController.h"
#include "platform/win/arp.h"
#include "platform/win/files.h"
#include "platform/win/iphelper.h"
#include "tests/support/pluginFiles.h"
#include "tests/vxc/shell/dialogsFixture.h"
#include "vxc/shell/addFindTerminal.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

using htmlayout::test::Driver;
using nettest::macOf;
using vxctest::dialogsTest;
using vxp::ipv4;

// Drives the add and find dialogs as a user would and checks the boxes shown, the terminal table,
// the folders on disk and the main page. inDialog runs the opener given last, which blocks in its
// modal loop, while the script types and clicks through a Driver. Answers to message boxes are
// queued before the dialog opens, because a question blocks the click that raised it. Apart from
// the test for a missing current terminal, each one adds a terminal and shows the main page first.
TEST_F(dialogsTest, theAddDialogOpensFilledWithTheCurrentTerminalAndRefusesItAsADuplicate) {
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
        EXPECT_EQ(ui.attribute("input#commentValue", "filter"), u"0~9a~zA~Z._- а~яёА~ЯЁіїє'");
        EXPECT_EQ(ui.attribute("input#commentValue", "novalue"), u" ");
        EXPECT_TRUE(ui.exists("select#options_version") || ui.exists("div span.pending"));
        // Nothing was edited, so the form still describes the current terminal itself and every
        // filled value collides with it.
        ui.enter("input#MACValue");
        EXPECT_EQ(lastBox(),
                  u"В списке уже есть терминал, параметры которого совпадают хотя бы с одним из указанных параметров");
        EXPECT_TRUE(vxwin::isWindow(ui.window()));
      },
      [] { return addTerminalDialog(); });
  // The script must really have run: had the dialog never opened, the expectations inside it would
  // have been passed over silently.
  EXPECT_EQ(scriptsRun, 1);
  EXPECT_EQ(added, nullptr);
  EXPECT_EQ(uiTerminals::all().count(), 1);
}

TEST_F(dialogsTest, theFormsInputErrorsAreCollectedIntoOneBox) {
  addTerminal("00:1A:2B:00:00:01");
  showMainPage();
  struct row {
    std::u16string mac, ip, host;
    std::u16string box;
  };
  // Each row gives the exact text of one box. Row three has two faults and gets both messages, MAC
  // first. The last row shows that a host alone counts as a parameter, yet adding still needs a
  // MAC; that message comes without a line break at its end.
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
        for (const row& r : rows) {
          // Sets all four inputs, so nothing typed for an earlier row carries over within the same
          // open dialog.
          fill(ui, r.mac, r.ip, r.host, u"");
          ui.click("button#addTerminal_ok");
          EXPECT_EQ(lastBox(), r.box) << wideToUtf8(r.mac) << " " << wideToUtf8(r.ip);
          EXPECT_TRUE(vxwin::isWindow(ui.window()));
        }
      },
      [] { return addTerminalDialog(); });
  // Seven rows, seven boxes: several faults in one row never open a second box.
  EXPECT_EQ(boxes.shown().size(), rows.size());
  EXPECT_EQ(uiTerminals::all().count(), 1);
}

// A refused terminal leaves no folder behind: it would come back at the next start.
TEST_F(dialogsTest, answeringNoWritesNothingAndYesWritesTheTerminalAndListsIt) {
  addTerminal("00:1A:2B:00:00:01", "desk1", ipv4(192, 0, 2, 10));
  showMainPage();
  boxes.answer(vxwin::IDNO);
  ::terminal* added = inDialog<::terminal*>(
      u"RARodoveAddTerminal",
      [&](Driver& ui) {
        // The MAC is typed in lower case, and the question below shows it in upper case.
        fill(ui, u"00:1a:2b:00:00:02", u"192.0.2.11", u"desk2", u"Склад");
        ui.click("button#addTerminal_ok");
      },
      [] { return addTerminalDialog(); });
  EXPECT_EQ(added, nullptr);
  ASSERT_EQ(boxes.shown().size(), 1u);
  // No version is installed in this test, so the Version line stays empty but is still printed.
  EXPECT_EQ(boxes.shown()[0].box.text,
            u"Создать терминал с параметрами:\n MAC: 00:1A:2B:00:00:02\n IP: 192.0.2.11\n Host: desk2\n Version: \n"
            u" Comment: Склад\n");
  EXPECT_EQ(boxes.shown()[0].box.caption, u"Внимание");
  EXPECT_EQ(boxes.shown()[0].box.flags, vxwin::MB_YESNO);
  EXPECT_FALSE(folderExists("00.1A.2B.00.00.02"));
  EXPECT_EQ(uiTerminals::all().count(), 1);

  // The same terminal again, now accepted. It must not be taken for a duplicate, which also shows
  // that the refusal left nothing in the table.
  boxes.answer(vxwin::IDYES);
  inDialog<void>(
      u"RARodoveAddTerminal",
      [&](Driver& ui) {
        fill(ui, u"00:1A:2B:00:00:02", u"192.0.2.11", u"desk2", u"Склад");
        // Enter in an input works like the OK button.
        ui.enter("input#commentValue");
        EXPECT_FALSE(vxwin::isWindow(ui.window()));
      },
      [] { ::addTerminal(); });
  ASSERT_EQ(uiTerminals::all().count(), 2);
  ::terminal* t = uiTerminals::findByMAC(macOf("00:1A:2B:00:00:02"));
  ASSERT_NE(t, nullptr);
  // The added terminal also becomes the current one.
  EXPECT_EQ(currentTerminal, t);
  EXPECT_TRUE(folderExists("00.1A.2B.00.00.02"));
  EXPECT_EQ(install.readFile(terminal("00.1A.2B.00.00.02") + "ip"), "192.0.2.11");
  EXPECT_STREQ(t->host, "desk2");
  EXPECT_EQ(std::u16string(t->getComment()), u"Склад");
  // The page is not shown anew after the dialog, so the row must have been added to the terminal
  // list already on display.
  Driver mainUi(mainHwnd);
  EXPECT_TRUE(mainUi.exists("widget#terminals_widget option[tlgID=\"00:1A:2B:00:00:02\"]"));
}

// The chosen version reaches the new terminal's folder only with the terminal, after the user agreed.
TEST_F(dialogsTest, theChosenVersionIsWrittenOnlyWithTheAddedTerminal) {
  const std::string root = install.folder(6) + "versions/";
  install.writeFile(root + "6.2.79/version", "6.2.79\n");
  installedVersions.scan(vxtest::TempInstall::console(root).c_str());
  // The scan above makes the version known to the dialog, and this loads its library. The getSpec
  // check at the end needs a library for that version.
  specLibraries.loadLibrary(vxtest::TempInstall::console(vxtest::pluginFolder("6.2.79")).c_str());
  addTerminal("00:1A:2B:00:00:01");
  showMainPage();
  // Used up in order: run 0 gets No, run 1 gets Yes.
  boxes.answer(vxwin::IDNO).answer(vxwin::IDYES);
  for (int run = 0; run < 2; ++run) {
    inDialog<::terminal*>(
        u"RARodoveAddTerminal",
        [&](Driver& ui) {
          // The installed version is already chosen when the dialog opens; the script never picks
          // it.
          EXPECT_EQ(ui.text("select#options_version caption"), u"6.2.79");
          fill(ui, u"00:1A:2B:00:00:05", u"", u"", u"");
          ui.click("button#addTerminal_ok");
          // The click returns only after the question is answered, so the disk already shows the
          // outcome here: no folder in run 0, a folder in run 1.
          EXPECT_EQ(folderExists("00.1A.2B.00.00.05"), run == 1);  // refused: nothing on disk
        },
        [] { return addTerminalDialog(); });
  }
  ASSERT_EQ(boxes.shown().size(), 2u);
  EXPECT_NE(boxes.shown()[0].box.text.find(u"\n Version: 6.2.79\n"), std::u16string::npos);
  // The bare version is stored, without the line break that ends the installation's own version
  // file.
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
  // Adds terminals from the present count up to the wanted one. The index becomes the last two MAC
  // bytes, so no address repeats: 1022 is 0x3FE and gives 00:1A:2B:10:03:FE. The fourth byte, 10,
  // keeps them apart from the addresses the cases try to add.
  auto fillTableTo = [](std::int32_t count) {
    for (std::int32_t i = uiTerminals::all().count(); i < count; ++i) {
      char mac[18];
      std::snprintf(mac, sizeof mac, "00:1A:2B:10:%02X:%02X", i >> 8, i & 0xFF);
      ASSERT_TRUE(uiTerminals::add(new ::terminal(macOf(mac), 0, "", u"")));
    }
  };
  // The order of the cases matters. The first starts with 1023 terminals and leaves the table
  // full; the table is not emptied in between, so the second finds 1024 and fillTableTo adds
  // nothing.
  const struct {
    const char* name;
    std::int32_t before;  // terminals in the table when the dialog opens
    bool fillWhileAsked;  // terminals that announce themselves fill it while the question is open
    bool asked;           // the question "Создать терминал…" came
    bool folderWritten;
  } cases[] = {{"filled while asked", terminalTable::capacity - 1, true, true, true},
               {"full before", terminalTable::capacity, false, false, false}};
  const char* macs[] = {"00:1A:2B:00:00:07", "00:1A:2B:00:00:08"};
  for (size_t c = 0; c < 2; ++c) {
    SCOPED_TRACE(cases[c].name);
    fillTableTo(cases[c].before);
    // Forgets the boxes of the case before, so the counts below belong to this case alone.
    boxes.clear();
    if (cases[c].fillWhileAsked) {
      // Runs while the question is open, after the dialog has found room for one more. Taking the
      // last place here and then answering Yes makes the later add fail.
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
          // In the case filled while asked, the dialog closes although no terminal was added,
          // since the save itself went through.
          EXPECT_EQ(vxwin::isWindow(ui.window()), !cases[c].fillWhileAsked) << "a refusal keeps the dialog open";
        },
        [] { return addTerminalDialog(); });
    EXPECT_EQ(added, nullptr);
    const auto shown = boxes.shown();
    // Two boxes are the question and then the error; one is the error alone, with no question
    // before it.
    ASSERT_EQ(shown.size(), cases[c].asked ? 2u : 1u);
    EXPECT_EQ(shown.back().box.caption, u"Ошибка");
    EXPECT_EQ(shown.back().box.flags, vxwin::MB_OK);
    std::string dotted = macs[c];
    // Folder names are the MAC with dots, while the form takes colons.
    std::replace(dotted.begin(), dotted.end(), ':', '.');
    EXPECT_EQ(folderExists(dotted.c_str()), cases[c].folderWritten);
    EXPECT_EQ(uiTerminals::findByMAC(macOf(macs[c])), nullptr);
    EXPECT_EQ(uiTerminals::all().count(), terminalTable::capacity);
  }
}

// No terminal is added here, so there is no current one. Both calls must return without entering a
// modal loop, since no script is there to close a window.
TEST_F(dialogsTest, eitherDialogNeedsACurrentTerminal) {
  EXPECT_EQ(addTerminalDialog(), nullptr);
  findTerminalDialog();
  // The two refused calls leave one report at each of these two places.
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
  // The source is passed as a pointer to a local table, so it must be taken back before the test
  // ends.
  arp::setNeighbourSource(&table);
  inDialog<::terminal*>(
      u"RARodoveAddTerminal",
      [&](Driver& ui) {
        fill(ui, u"AA:BB:CC:00:00:07", u"10.0.0.1", u"", u"");
        ui.click("button#addARP");
        EXPECT_EQ(ui.text("input#IPValue"), u"192.0.2.77");  // the typed address is overwritten
        // An empty MAC turns the search round, from the address to the MAC.
        fill(ui, u"", u"192.0.2.77", u"", u"");
        ui.click("button#addARP");
        EXPECT_EQ(ui.text("input#MACValue"), u"AA:BB:CC:00:00:07");
        fill(ui, u"", u"192.0.2.78", u"", u"");
        ui.click("button#addARP");
        EXPECT_EQ(ui.text("input#MACValue"), u"");  // nothing found: nothing said
        // With neither value there is nothing to look up, and this alone raises a box.
        fill(ui, u"", u"", u"", u"");
        ui.click("button#addARP");
        EXPECT_EQ(lastBox(), u"Не указаны параметры.\n");
      },
      [] { return addTerminalDialog(); });
  arp::setNeighbourSource(nullptr);
  // One box in all, from the last press: the two hits and the miss before it stayed silent.
  EXPECT_EQ(boxes.shown().size(), 1u);
}

TEST_F(dialogsTest, findComparesByTheFirstCriterionBothSidesHave) {
  addTerminal("00:1A:2B:00:00:01", "desk1", ipv4(192, 0, 2, 10), u"Front Office");
  addTerminal("00:1A:2B:00:00:02", "desk2", ipv4(192, 0, 2, 11), u"Back office");
  // Given no address, and a comment that differs from the second terminal's only in case, so a
  // search by comment has two candidates.
  addTerminal("00:1A:2B:00:00:03", "desk3", 0, u"back OFFICE");
  showMainPage();
  Driver mainUi(mainHwnd);
  // Asks the page anew on each call, so it gives the row selected at that moment.
  auto selected = [&] { return mainUi.attribute("widget#terminals_widget option:current", "tlgID"); };
  inDialog<void>(
      u"RARodoveFindTerminal",
      [&](Driver& ui) {
        // Only a comment: comments alone, Latin letters without case; the first listed match wins.
        fill(ui, u"", u"", u"", u"BACK office");
        ui.click("button#findTerminal_ok");
        // The second and third terminals both match; the second is listed first.
        EXPECT_EQ(selected(), u"00:1A:2B:00:00:02");
        // A hit selects the row but leaves the dialog open for the next search.
        EXPECT_TRUE(vxwin::isWindow(ui.window()));
        // A matching host does not count when both sides have valid MACs that differ.
        fill(ui, u"00:1A:2B:00:00:09", u"", u"desk3", u"");
        // desk3 exists, but its MAC ends in 03 and the typed one in 09. The MAC is compared first
        // and settles it, so the host is not consulted.
        ui.click("button#findTerminal_ok");
        EXPECT_EQ(lastBox(), u"Терминал с заданными параметрами не найден");
        EXPECT_EQ(boxes.shown().back().box.caption, u"Внимание");
        // With no MAC typed the host decides, again without regard to case.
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
  // Only the failed search opened a box; the hits and the clearing say nothing.
  EXPECT_EQ(boxes.shown().size(), 1u);
  // The main window must take input again once the modal dialog has closed.
  EXPECT_TRUE(vxwin::isWindowEnabled(mainHwnd));
}

}  // namespace
