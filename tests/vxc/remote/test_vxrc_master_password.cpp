// The master password: its flows, a link at a key file, the check file and the settings.
#include "tests/vxc/remote/vxrcFixture.h"
#include "vxc/remote/vxrc_master_password.h"

#include <gtest/gtest.h>

namespace {

using namespace vxrctest;
using namespace std::chrono_literals;

// No master password set, a wrong one then the right one, and "I do not know it": what reading a type-1 file gets.
TEST_F(vxrcTest, masterPasswordFlows) {
  const std::string stored = "1" + cipher(digestOf("master"), hashOf("p1"), true);
  install.writeFile(passwordFile(), stored);
  const std::string check = install.folder(9) + "vxrc_key.vxc";

  // None set: the box, no password, and an empty check file left behind.
  EXPECT_FALSE(vxrc_loadPassword(term.get()));
  ASSERT_EQ(boxes.shown().size(), 1u);
  EXPECT_EQ(boxes.shown()[0].box.text.substr(0, 35), u"Указано шифровать пароли при сохран");
  EXPECT_TRUE(install.exists(check));
  EXPECT_EQ(install.readFile(check), "");
  EXPECT_FALSE(masterKeyIsSet());

  // Wrong, then right: the wrong-password box between two windows.
  writeCheckFile("master");
  boxes.clear();
  windowSteps steps;
  steps.add(u"VXMasterName", [](HWND w) {
    vxwin::Rect r;
    vxwin::getWindowRect(w, &r);
    EXPECT_EQ(r, (vxwin::Rect{600 - 290, 450 - 100, 600 + 290, 450 + 100}));
    typePassword(w, "input#VXMaster", u"wrong", false);
  });
  steps.add(u"VXMasterName", [](HWND w) { typePassword(w, "input#VXMaster", u"master", false); });
  EXPECT_TRUE(vxrc_loadPassword(term.get()));
  EXPECT_EQ(std::string(term->remotePassword), hashOf("p1"));
  ASSERT_EQ(boxes.shown().size(), 1u);
  EXPECT_EQ(boxes.shown()[0].box.text, u"Введен неправильный пароль шифрования паролей.");
  EXPECT_EQ(steps.left(), 0u);
  EXPECT_TRUE(masterKeyIsSet());
  EXPECT_EQ(vxrc_checkMasterPassword(vxrcStore().masterKey), 1);

  // Not known: the window's cancel gives no password and no key.
  masterKey_wipe();
  std::memset(term->remotePassword, 0, 33);
  steps.add(u"VXMasterName", [](HWND w) {
    htmlayout::test::Driver ui(w);
    EXPECT_EQ(ui.text("button#password_cancel"), u"Не знаю пароль шифрования паролей");
    EXPECT_TRUE(ui.click("button#password_cancel"));
  });
  EXPECT_FALSE(vxrc_loadPassword(term.get()));
  EXPECT_FALSE(masterKeyIsSet());
  EXPECT_EQ(term->remotePassword[0], 0);
  EXPECT_EQ(install.readFile(passwordFile()), stored);

  // Saving under the master key with the window left: nothing stored.
  setSettings(1, 1);
  ::unlink(passwordFile().c_str());
  std::memcpy(term->remotePassword, hashOf("p2").c_str(), 33);
  steps.add(u"VXMasterName", [](HWND w) {
    htmlayout::test::Driver ui(w);
    EXPECT_EQ(ui.text("button#password_cancel"), u"Не сохранять пароль");
    EXPECT_TRUE(ui.escape());
  });
  vxrc_savePassword(term.get());
  EXPECT_FALSE(install.exists(passwordFile()));
  EXPECT_EQ(steps.left(), 0u);
}

// A link planted at the check file, to nothing or to someone's file: nothing is read or made through it; the
// refusal is logged and shown as the read-error box, whose Cancel ends the check as a failed read. A stored
// password file is a file of the same folder and is refused the same way.
TEST_F(vxrcTest, aLinkAtAKeyFileIsRefusedAndNothingIsMadeThroughIt) {
  std::uint8_t key[16];
  std::memcpy(key, digestOf("master").data(), 16);
  const std::string check = install.folder(9) + "vxrc_key.vxc";
  for (vxtest::LinkTo to : vxtest::allLinkKinds) {
    for (const std::string& file : {check, passwordFile()}) {
      vxtest::PlantedLink link(file, to);
      SCOPED_TRACE(file + ", " + link.kind());
      boxes.clear();
      recorder.clear();
      boxes.answer(vxwin::IDRETRY).answer(vxwin::IDCANCEL);
      if (file == check) {
        EXPECT_EQ(vxrc_checkMasterPassword(key), -2);
      } else {
        EXPECT_FALSE(vxrc_loadPassword(term.get()));
        EXPECT_EQ(term->remotePassword[0], 0);
      }
      EXPECT_EQ(link.passedThrough(), "");
      EXPECT_EQ(linesWith(file + " is a symbolic link: a key file is not read through it."), 2);
      const auto shown = boxes.shown();
      ASSERT_EQ(shown.size(), 2u);
      const std::u16string named = file == check ? keyCheckFilePath() : vxrc_passwordFilePath(term.get());
      EXPECT_EQ(shown[1].box.text, u"Ошибка при чтении из файла " + named +
                                       u". (Errno 40)\nВероятно у вас нет прав доступа к каталогу ключей.");
    }
  }
}

TEST_F(vxrcTest, checkFileAndSettings) {
  const std::string check = install.folder(9) + "vxrc_key.vxc";
  std::uint8_t key[16];
  std::memcpy(key, digestOf("master").data(), 16);
  EXPECT_EQ(vxrc_checkMasterPassword(key), -3);  // no file: made empty, no check value
  writeCheckFile("other");
  EXPECT_EQ(vxrc_checkMasterPassword(key), 0);
  ASSERT_EQ(masterKey_set(key, 16), 0);
  ASSERT_TRUE(vxrc_writeKeyCheck());
  EXPECT_EQ(install.readFile(check), cipher(digestOf("master"), "Varnex remote control passwords check text", true));
  struct stat st {};
  ASSERT_EQ(::stat(check.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(vxrc_checkMasterPassword(key), 1);
  for (std::size_t size : {47u, 49u}) {
    install.writeFile(check, std::string(size, 'x'));
    EXPECT_EQ(vxrc_checkMasterPassword(key), -3);
  }
  install.writeFile(check, std::string(48, '\0'));
  EXPECT_EQ(vxrc_checkMasterPassword(key), -3);
  std::uint8_t unset[16] = {};
  EXPECT_EQ(vxrc_checkMasterPassword(unset), -1);
  EXPECT_EQ(masterKey_set(nullptr, 16), 22);
  EXPECT_EQ(masterKey_set(key, 17), 34);
  EXPECT_FALSE(masterKeyIsSet());

  // Settings: no key keeps the values; a key without values gives off and 1.
  vxrcStore().VXRC_saveType = 0;
  loadVxrcSaveSettings();
  EXPECT_EQ(vxrcStore().VXRC_saveType, 0u);
  reg::Key k = reg::invalidKey;
  ASSERT_EQ(reg::createKey(reg::hkcu, std::string_view("Software\\Varnex\\RARodove"), &k), reg::ok);
  reg::closeKey(k);
  vxrcStore().VXRC_savePasswords = 1;
  loadVxrcSaveSettings();
  EXPECT_EQ(vxrcStore().VXRC_savePasswords, 0);
  EXPECT_EQ(vxrcStore().VXRC_saveType, 1u);
}

}  // namespace
