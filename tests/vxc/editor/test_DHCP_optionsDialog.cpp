// The DHCP option editor window and its value editors, driven inside the window's modal loop; what they
// store is read back from the option files the window writes.
#include "common/aes_encrypt.h"
#include "common/fileio.h"
#include "common/optionsDHCP.h"
#include "common/textEncoding.h"
#include "platform/win/files.h"
#include "platform/win/iphelper.h"
#include "tests/support/dialogFixture.h"
#include "vxc/editor/DHCP_optionsDialog.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using htmlayout::test::Driver;
using vxp::ipv4;

class dhcpEditorTest : public vxctest::dialogFixture {
 protected:
  ::terminal* t = nullptr;
  const char* folder = "00.1A.2B.00.00.01";

  void SetUp() override {
    dialogFixture::SetUp();
    t = addTerminal("00:1A:2B:00:00:01", "", ipv4(192, 0, 2, 10));
    currentTerminal = t;
  }
  void writeOption(const std::string& name, const std::string& content) {
    install.writeFile(terminal(folder) + name, content);
    t->terminalDHCP::load();
  }
  std::string option(const std::string& name) const { return install.readFile(terminal(folder) + name); }
  bool optionExists(const std::string& name) const {
    return vxfs::stat(vxtest::TempInstall::console(terminal(folder) + name)) == vxfs::Kind::file;
  }
  bool run(std::uint32_t code, bool terminalMode, const std::function<void(Driver&)>& script) {
    return inDialog<bool>(u"VXCDHCPOptions", script,
                          [code, terminalMode] { return editDHCPOptions(code, terminalMode); });
  }
  static std::string row(std::uint32_t code) { return "table#dhcp_options tr[num=\"" + std::to_string(code) + "\"]"; }
  std::u16string lastBox() const {
    const auto shown = boxes.shown();
    return shown.empty() ? std::u16string() : shown.back().box.text;
  }
};

TEST_F(dhcpEditorTest, theTableListsThePredefinedAndDefaultCodesAndNothingIsSelectedAtFirst) {
  install.writeFile(dhcp() + "042.ip", "192.0.2.5\n");
  const bool changed = run(0, true, [&](Driver& ui) {
    EXPECT_EQ(vxwin::getWindowText(ui.window()), u"DHCP параметры терминала 00:1A:2B:00:00:01");
    std::vector<std::u16string> nums;
    for (const auto& e : ui.find_all("table#dhcp_options tr")) nums.push_back(e.attribute("num"));
    EXPECT_EQ(nums, (std::vector<std::u16string>{u"3", u"6", u"12", u"18", u"26", u"42", u"66", u"67"}));
    EXPECT_EQ(ui.attribute("table#dhcp_options tr:current", "num"), u"3");
    EXPECT_EQ(ui.text(row(3) + " span#name"), u"003 Маршрутизатор");
    EXPECT_FALSE(ui.has_state(row(3) + " button", STATE_CHECKED));
    EXPECT_TRUE(ui.has_state(row(42) + " button", STATE_CHECKED));
    EXPECT_EQ(ui.count("div#dhcp_option_editor *"), 0u);
    EXPECT_TRUE(ui.has_state("button#options_apply", STATE_DISABLED));
    // The first row, clicked, shows its editor: predefined, no value, switched off.
    ui.click(row(3));
    EXPECT_TRUE(ui.exists("input#ip_editValue"));
    EXPECT_EQ(ui.text("i#resultSource"), u"Предопределенный параметр");
    EXPECT_TRUE(ui.has_state("input#ip_editValue", STATE_DISABLED));
    ui.click(row(42));
    EXPECT_EQ(ui.text("i#resultSource"), u"Значение параметра по умолчанию");
    EXPECT_EQ(ui.text("input#ip_editValue"), u"192.0.2.5");
    ui.escape();
  });
  EXPECT_FALSE(changed);
  // Visiting a default gave the terminal its own copy in the working set only; Esc dropped it.
  EXPECT_FALSE(optionExists("042.ip"));
}

// The limits of every type's editor: what each stores, and what it refuses with the error box.
TEST_F(dhcpEditorTest, eachTypeEditorStoresItsValueOrRefusesIt) {
  struct kase {
    std::uint32_t code;
    const char* file;  // the option's file, written first with a value so that its editor is on
    const char* initial;
    const char* input;
    std::u16string typed;
    bool accepted;
    std::string stored;  // the file afterwards ("" none)
  };
  const std::string sixtyTwo(62, 'a');
  const std::vector<kase> cases = {
      {100, "100.u8", "7", "input#u8_editValue", u"255", true, "255"},
      {100, "100.u8", "7", "input#u8_editValue", u"256", false, "7"},
      {100, "100.u8", "7", "input#u8_editValue", u"0", true, ""},
      {101, "101.u16", "7", "input#u16_editValue", u"65535", true, "65535"},
      {101, "101.u16", "7", "input#u16_editValue", u"65536", false, "7"},
      {102, "102.u32", "7", "input#u32_editValue", u"4294967295", true, "4294967295"},
      {102, "102.u32", "7", "input#u32_editValue", u"2147483648", true, "2147483648"},
      {102, "102.u32", "7", "input#u32_editValue", u"4294967296", false, "7"},
      {103, "103.str", "x", "input#str_editValue", std::u16string(62, u'a'), true, sixtyTwo},
      {103, "103.str", "x", "input#str_editValue", std::u16string(63, u'a'), false, "x"},
      {104, "104.ip", "10.0.0.1", "input#ip_editValue", u"10.0.0.300", false, "10.0.0.1"},
      {104, "104.ip", "10.0.0.1", "input#ip_editValue", u"192.0.2.9", true, "192.0.2.9"},
  };
  for (const kase& k : cases) {
    const std::string name = k.file;
    const std::string initial = k.initial;
    writeOption(name, initial);
    boxes.clear();
    run(k.code, true, [&](Driver& ui) {
      ASSERT_TRUE(ui.exists(k.input)) << name;
      ui.set_value(k.input, k.typed);
      ui.click(row(3));
      if (k.accepted) {
        EXPECT_TRUE(boxes.shown().empty()) << name << " " << wideToUtf8(k.typed);
        EXPECT_EQ(dhcpOptionsDialog_selectedCode(), 3u);
      } else {
        EXPECT_EQ(lastBox(), u"Указано неверное значение") << name << " " << wideToUtf8(k.typed);
        EXPECT_EQ(dhcpOptionsDialog_selectedCode(), k.code);
        EXPECT_EQ(ui.attribute("table#dhcp_options tr:current", "num"), charsToWstring(std::to_string(k.code).c_str()));
      }
      ui.escape();
    });
    if (!k.accepted) {
      EXPECT_EQ(option(name), initial) << name;
      continue;
    }
    run(k.code, true, [&](Driver& ui) {
      ui.set_value(k.input, k.typed);
      ui.enter();
      EXPECT_FALSE(vxwin::isWindow(ui.window()));
    });
    EXPECT_EQ(option(name), k.stored) << name << " " << wideToUtf8(k.typed);
    EXPECT_EQ(optionExists(name), !k.stored.empty());
  }
}

// A stored long above 2147483647 could not be left as it was: every visit of its row failed.
TEST_F(dhcpEditorTest, aLongAboveTheSignedRangeIsShownAndKept) {
  writeOption("102.u32", "3000000000");
  ASSERT_NE(t->options.find(102), nullptr);
  run(102, true, [&](Driver& ui) {
    EXPECT_EQ(ui.text("input#u32_editValue"), u"3000000000");
    ui.click(row(3));
    EXPECT_TRUE(boxes.shown().empty());
    ui.click("button#options_apply");
    ui.escape();
  });
  EXPECT_EQ(option("102.u32"), "3000000000");
  EXPECT_NE(t->options.find(102), nullptr);
}

TEST_F(dhcpEditorTest, binaryTextAndBinaryFiles) {
  writeOption("105.bin", "\x01\x02");
  const std::string small = install.root() + "small.bin", big = install.root() + "big.bin";
  install.writeFile(small, std::string("\x0a\xff\x00\x10", 4));
  install.writeFile(big, std::string(64, 'z'));
  vxwin::ScriptedFileDialogs files;
  files.choose(vxtest::TempInstall::console(big)).choose(vxtest::TempInstall::console(small));
  run(105, true, [&](Driver& ui) {
    EXPECT_EQ(ui.text("plaintext#bin_editValue"), u"01 02");
    // 64 bytes do not fit an option: refused, the shown data stays.
    ui.click("button#binarySelect");
    EXPECT_EQ(lastBox(), u"Указано неверное значение");
    EXPECT_EQ(ui.text("plaintext#bin_editValue"), u"01 02");
    ui.click("button#binarySelect");
    EXPECT_EQ(ui.text("plaintext#bin_editValue"), u"0a ff 00 10");
    // The focus is on the file button, which Enter would press again: the window's Enter is OK.
    ui.enter("body");
  });
  EXPECT_EQ(option("105.bin"), std::string("\x0a\xff\x00\x10", 4));
  // Hex numbers give their lowest byte; reading stops quietly at the first text that is no number.
  run(105, true, [&](Driver& ui) {
    ui.find("plaintext#bin_editValue").set_value(u"1 2\tab 1234 7g 8");
    ui.enter();
  });
  EXPECT_EQ(option("105.bin"), std::string("\x01\x02\xab\x34\x07", 5));
}

TEST_F(dhcpEditorTest, theAddressListTakesFifteenAddressesAndATypedOneCountsAsTheLast) {
  writeOption("006.iplist", "10.0.0.1\r\n10.0.0.2\r\n");
  run(6, true, [&](Driver& ui) {
    EXPECT_EQ(ui.count("widget#ip_list option"), 2u);
    // Up on the first and Down on the last change nothing.
    ui.click("widget#ip_list option");
    ui.find("widget#ip_list option").set_state(STATE_CURRENT, 0, false);
    EXPECT_FALSE(dhcpOptionsDialog_isDirty());
    ui.click("button#up_ip");
    EXPECT_FALSE(dhcpOptionsDialog_isDirty());
    ui.click("button#down_ip");
    EXPECT_EQ(ui.find_all("widget#ip_list option")[1].text(), u"10.0.0.1");
    ui.set_value("input#ip_editValue", u"10.0.0.300");
    EXPECT_EQ(ui.attribute("input#ip_editValue", "class"), u"error_ip");
    ui.click("button#add_ip");
    EXPECT_EQ(ui.attribute("input#ip_editValue", "class"), u"error");
    EXPECT_EQ(ui.count("widget#ip_list option"), 2u);
    ui.set_value("input#ip_editValue", u"");
    for (int i = 3; i <= 15; ++i) {
      ui.type("input#ip_editValue", u"10.0.0." + charsToWstring(std::to_string(i).c_str()));
      ui.enter();  // Enter in the address input adds it
    }
    EXPECT_EQ(ui.count("widget#ip_list option"), 15u);
    EXPECT_TRUE(vxwin::isWindow(ui.window()));
    ui.set_value("input#ip_editValue", u"10.0.0.15");
    EXPECT_EQ(ui.attribute("input#ip_editValue", "class"), u"error_ip");  // already listed
    ui.click(row(3));
    EXPECT_EQ(lastBox(), u"Указано неверное значение");  // a 16th, typed
    ui.set_value("input#ip_editValue", u"");
    ui.click(row(3));
    ui.click("button#options_apply");
    ui.escape();
  });
  const std::string fifteen = option("006.iplist");
  EXPECT_EQ(std::count(fifteen.begin(), fifteen.end(), '\n'), 14);
  EXPECT_EQ(fifteen.substr(0, 20), "10.0.0.2\r\n10.0.0.1\r\n");
  // An address typed but not added is the last one; Enter outside the address input saves.
  writeOption("006.iplist", "10.0.0.1\r\n");
  run(6, true, [&](Driver& ui) {
    ui.set_value("input#ip_editValue", u"10.0.0.9");
    ui.find("widget#ip_list").set_state(STATE_FOCUS, 0, false);
    ui.enter();
    EXPECT_FALSE(vxwin::isWindow(ui.window()));
  });
  EXPECT_EQ(option("006.iplist"), "10.0.0.1\r\n10.0.0.9");
}

TEST_F(dhcpEditorTest, theAutoFlagDisablesTheValueAndIsStoredAsAuto) {
  writeOption("026.u16", "1400");
  run(26, true, [&](Driver& ui) {
    EXPECT_EQ(ui.text("input#u16_editValue"), u"1400");
    EXPECT_FALSE(ui.has_state("input#u16_editValue", STATE_DISABLED));
    ui.check("button#bAuto", true);
    EXPECT_TRUE(ui.has_state("input#u16_editValue", STATE_DISABLED));
    EXPECT_TRUE(dhcpOptionsDialog_isDirty());
    ui.click(row(3));
    ui.click(row(26));
    EXPECT_EQ(ui.text("input#u16_editValue"), u"0");
    EXPECT_TRUE(ui.has_state("button#bAuto", STATE_CHECKED));
    ui.enter();
  });
  EXPECT_EQ(option("026.u16"), "[auto]");
  // Unchecking the row switches the option off: nothing is written for it.
  run(26, true, [&](Driver& ui) {
    ui.check(row(26) + " button[type=checkbox]", false);
    EXPECT_TRUE(ui.has_state("button#bAuto", STATE_DISABLED));
    ui.enter();
  });
  EXPECT_FALSE(optionExists("026.u16"));
}

TEST_F(dhcpEditorTest, thePasswordOfOption18IsStoredAsItsDigest) {
  run(18, true, [&](Driver& ui) {
    EXPECT_FALSE(ui.exists("button#bAuto"));
    ui.check(row(18) + " button[type=checkbox]", true);
    ui.type("input#pass_editValue", u"secret");
    std::uint8_t digest[16];
    char hash[33];
    ASSERT_TRUE(passwordDigest("secret", digest));
    passwordHashText(digest, hash);
    EXPECT_EQ(wideToUtf8(ui.text("input#str_editValue")), hash);
    EXPECT_EQ(ui.attribute("input#pass_editValue", "type"), u"password");
    ui.click("button#view");
    EXPECT_EQ(ui.attribute("input#pass_editValue", "type"), u"text");
    ui.enter("body");
  });
  std::uint8_t digest[16];
  char hash[33];
  passwordDigest("secret", digest);
  passwordHashText(digest, hash);
  EXPECT_EQ(option("018.str"), std::string(hash));
}

TEST_F(dhcpEditorTest, aNewOptionTakesItsNumberAndTypeFromTheForm) {
  run(0, true, [&](Driver& ui) {
    ui.click("button#options_add");
    ui.click("button#options_add");  // a second new row waits until the first has its number
    EXPECT_EQ(ui.count("table#dhcp_options tr[num=\"999\"]"), 1u);
    EXPECT_TRUE(ui.has_state("table#dhcp_options tr[num=\"999\"] button", STATE_CHECKED));
    EXPECT_TRUE(ui.exists("input#option_num"));
    EXPECT_TRUE(ui.exists("td#editor_new input#ip_editValue"));
    ui.set_value("input#option_num", u"3");
    EXPECT_EQ(ui.attribute("input#option_num", "class"), u"error");  // predefined: taken
    ui.set_value("input#option_num", u"300");
    EXPECT_EQ(ui.attribute("input#option_num", "class"), u"error");
    EXPECT_EQ(dhcpOptionsDialog_selectedCode(), 999u);
    ui.set_value("input#option_num", u"43");
    EXPECT_EQ(ui.attribute("table#dhcp_options tr:current", "num"), u"43");
    EXPECT_EQ(ui.text("table#dhcp_options tr:current span"), u"043");
    EXPECT_EQ(dhcpOptionsDialog_selectedCode(), 43u);
    ui.choose_text("select#option_type", u"Строка");
    ASSERT_TRUE(ui.exists("td#editor_new input#str_editValue"));
    ui.set_value("input#str_editValue", u"vendor");
    ui.click(row(3));
    ui.click("button#options_apply");
    EXPECT_EQ(ui.count(row(43)), 1u);
    ui.escape();
  });
  EXPECT_EQ(option("043.str"), std::string("vendor"));
}

// A row's box switches that row's option, whichever row was selected: the row becomes the selected one, so
// the highlighted row and the editor always show the same option, and Save, "Закрыть" and the DHCP service
// follow the box. A refused value keeps the selection, the editor and the boxes as they were.
TEST_F(dhcpEditorTest, aRowsBoxActsOnThatRowsOptionAndTheSelectionFollowsTheEditor) {
  writeOption("026.u16", "1400");
  writeOption("067.str", std::string("boot.pxe"));
  const std::string current = "table#dhcp_options tr:current";
  // Off: the option leaves the working set; "Закрыть" asks, and Yes saves without it.
  boxes.answer(vxwin::IDYES);
  EXPECT_TRUE(run(67, true, [&](Driver& ui) {
    ASSERT_TRUE(ui.check(row(26) + " button[type=checkbox]", false));
    EXPECT_EQ(ui.attribute(current, "num"), u"26");
    EXPECT_EQ(dhcpOptionsDialog_selectedCode(), 26u);
    EXPECT_TRUE(ui.has_state("input#u16_editValue", STATE_DISABLED));
    EXPECT_TRUE(dhcpOptionsDialog_isDirty());
    ui.click("button#options_cancel");
  }));
  EXPECT_EQ(lastBox(), u"Сохранить изменения?");
  EXPECT_FALSE(optionExists("026.u16"));
  EXPECT_EQ(option("067.str"), std::string("boot.pxe"));

  // On, for an option without a value (the router, predefined): its editor opens enabled for the value.
  boxes.clear();
  run(67, true, [&](Driver& ui) {
    ASSERT_TRUE(ui.check(row(3) + " button[type=checkbox]", true));
    EXPECT_EQ(ui.attribute(current, "num"), u"3");
    EXPECT_FALSE(ui.has_state("input#ip_editValue", STATE_DISABLED));
    ui.set_value("input#ip_editValue", u"192.0.2.1");
    ui.enter();
  });
  EXPECT_EQ(option("003.ip"), "192.0.2.1");

  // A refused value (MTU 70000): after the box, the highlighted row, the selection and the editor are the
  // MTU's; a row click or another row's box changes none of them.
  run(26, true, [&](Driver& ui) {
    ui.check(row(26) + " button[type=checkbox]", true);
    ui.set_value("input#u16_editValue", u"70000");
    ui.click(row(66));
    EXPECT_EQ(lastBox(), u"Указано неверное значение");
    EXPECT_EQ(ui.attribute(current, "num"), u"26");
    EXPECT_EQ(dhcpOptionsDialog_selectedCode(), 26u);
    EXPECT_EQ(ui.text("input#u16_editValue"), u"70000");
    boxes.clear();
    ui.check(row(67) + " button[type=checkbox]", false);
    EXPECT_EQ(lastBox(), u"Указано неверное значение");
    EXPECT_TRUE(ui.has_state(row(67) + " button[type=checkbox]", STATE_CHECKED));
    EXPECT_EQ(ui.attribute(current, "num"), u"26");
    EXPECT_EQ(ui.text("input#u16_editValue"), u"70000");
    ui.escape();
  });
  EXPECT_EQ(option("067.str"), std::string("boot.pxe"));
}

TEST_F(dhcpEditorTest, closePathsAndRestore) {
  writeOption("067.str", std::string("boot.pxe"));
  // Esc never asks and keeps nothing.
  EXPECT_FALSE(run(67, true, [&](Driver& ui) {
    ui.set_value("input#str_editValue", u"other.pxe");
    ui.escape();
  }));
  EXPECT_TRUE(boxes.shown().empty());
  EXPECT_EQ(option("067.str"), std::string("boot.pxe"));
  // The close box with the answer No closes without saving and still reports a possible change.
  boxes.answer(vxwin::IDNO);
  EXPECT_TRUE(run(67, true, [&](Driver& ui) {
    ui.set_value("input#str_editValue", u"other.pxe");
    vxwin::sendMessage(ui.window(), vxwin::WM_CLOSE, 0, 0);
    EXPECT_FALSE(vxwin::isWindow(ui.window()));
  }));
  EXPECT_EQ(lastBox(), u"Сохранить изменения?");
  EXPECT_EQ(option("067.str"), std::string("boot.pxe"));
  // "Закрыть" with Yes saves.
  boxes.answer(vxwin::IDYES);
  EXPECT_TRUE(run(67, true, [&](Driver& ui) {
    ui.set_value("input#str_editValue", u"other.pxe");
    ui.click("button#options_cancel");
    EXPECT_FALSE(vxwin::isWindow(ui.window()));
  }));
  EXPECT_EQ(option("067.str"), std::string("other.pxe"));
  // Restore after a save goes back to the set the window opened with, and selects 66 when the selected code
  // had no record there.
  run(67, true, [&](Driver& ui) {
    ui.set_value("input#str_editValue", u"third.pxe");
    ui.click("button#options_apply");
    EXPECT_EQ(option("067.str"), std::string("third.pxe"));
    ui.set_value("input#str_editValue", u"fourth.pxe");
    ui.click(row(12));
    ui.click("button#options_restore");
    EXPECT_EQ(dhcpOptionsDialog_selectedCode(), 66u);
    EXPECT_FALSE(dhcpOptionsDialog_isDirty());
    ui.click(row(67));
    EXPECT_EQ(ui.text("input#str_editValue"), u"other.pxe");
    ui.escape();
  });
}

// A failed save used to close nothing and say nothing.
TEST_F(dhcpEditorTest, aFailedSaveIsShownAndTheWindowStaysDirty) {
  writeOption("067.str", std::string("boot.pxe"));
  run(67, true, [&](Driver& ui) {
    ui.set_value("input#str_editValue", u"other.pxe");
    vxfs::failNext(vxfs::Op::rename, vxtest::TempInstall::console(terminal(folder) + "067.str"));
    vxfs::failNext(vxfs::Op::open, vxtest::TempInstall::console(terminal(folder) + "067.str"));
    ui.enter();
    vxfs::clearFaults();
    EXPECT_TRUE(vxwin::isWindow(ui.window()));
    EXPECT_NE(lastBox().find(u"Невозможно сохранить"), std::u16string::npos);
    EXPECT_TRUE(dhcpOptionsDialog_isDirty());
    ui.escape();
  });
  EXPECT_EQ(option("067.str"), std::string("boot.pxe"));
}

TEST_F(dhcpEditorTest, theDefaultsAreEditedInTheDhcpFolderWithoutASourceLine) {
  install.writeFile(dhcp() + "003.ip", "192.0.2.1\n");
  dhcpOptions::load(defaultDhcpOptions, std::u16string(fileio::folder(fileio::dhcp)));
  run(3, false, [&](Driver& ui) {
    EXPECT_EQ(vxwin::getWindowText(ui.window()), u"DHCP параметры по умолчанию");
    EXPECT_FALSE(ui.exists("i#resultSource"));
    ui.set_value("input#ip_editValue", u"192.0.2.254");
    ui.enter();
  });
  EXPECT_EQ(install.readFile(dhcp() + "003.ip"), "192.0.2.254");
  ASSERT_NE(defaultDhcpOptions.find(3), nullptr);
  EXPECT_EQ(defaultDhcpOptions.find(3)->value[3], 254);
}

}  // namespace

namespace {

// The DHCP pane's entries: the editor on the terminal's options (nothing selected) and on the defaults; a
// save there clears the pane's own marks, since the options are on disk now.
TEST_F(dhcpEditorTest, thePaneEntriesOpenTheEditorInTheirMode) {
  console().dhcpPaneModified = true;
  inDialog<void>(
      u"VXCDHCPOptions",
      [&](Driver& ui) {
        EXPECT_EQ(dhcpOptionsDialog_selectedCode(), 0u);
        EXPECT_EQ(vxwin::getWindowText(ui.window()), u"DHCP параметры терминала 00:1A:2B:00:00:01");
        ui.click(row(67));
        ui.check(row(67) + " button[type=checkbox]", true);
        ui.set_value("input#str_editValue", u"pane.pxe");
        ui.enter();
      },
      [] { addTerminalDhcpOption(); });
  EXPECT_FALSE(console().dhcpPaneModified);
  EXPECT_EQ(option("067.str"), "pane.pxe");
  ASSERT_NE(t->options.find(67), nullptr);  // the terminal read its files again

  console().dhcpPaneModified = true;
  inDialog<void>(
      u"VXCDHCPOptions",
      [&](Driver& ui) {
        EXPECT_EQ(vxwin::getWindowText(ui.window()), u"DHCP параметры по умолчанию");
        ui.escape();
      },
      [] { setDefaultDhcpOptions(); });
  EXPECT_TRUE(console().dhcpPaneModified);  // the defaults leave the pane's marks alone

  // Without the pane's option list there is no selected option to edit.
  recorder.clear();
  editTerminalDhcpOption();
  EXPECT_EQ(recorder.places().size(), 1u);
  EXPECT_TRUE(vxwin::findWindows(u"VXCDHCPOptions").empty());
}

}  // namespace
