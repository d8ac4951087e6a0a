// The password-storage page (utility 1) on the headless engine: what it shows for each saved state, the
// radios that enable the password block, the refusals that write nothing, setting and changing the master
// password with its question, and a check file that cannot be written.
#include "common/aes_encrypt.h"
#include "common/consoleMessages.h"
#include "platform/win/files.h"
#include "platform/win/registry.h"
#include "tests/support/mainPageFixture.h"
#include "vxc/page/consoleState.h"
#include "vxc/remote/vxrc_master_password.h"
#include "vxc/shell/mainEvents.h"
#include "vxc/shell/mainPage.h"
#include "vxc/utilities/utilities_store.h"

#include <cstring>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace {

constexpr const char* kRodove = "Software\\Varnex\\RARodove";

std::string keyOf(const std::string& password) {
  std::uint8_t digest[16];
  EXPECT_TRUE(passwordDigest(password.c_str(), digest));
  return std::string(reinterpret_cast<char*>(digest), 16);
}

std::string checkValueOf(const std::string& password) {
  std::uint8_t key[16], value[kAesOutputSize];
  std::memcpy(key, keyOf(password).data(), 16);
  std::int32_t length = 0;
  EXPECT_TRUE(keyCheckValueFor(key, value, &length));
  return std::string(reinterpret_cast<char*>(value), std::size_t(length));
}

std::string masterKeyBytes() { return std::string(reinterpret_cast<const char*>(vxrcStore().masterKey), 16); }

class storePageTest : public vxctest::mainPageFixture {
 protected:
  storePageTest() : mainPageFixture(0x7C60) {}

  void SetUp() override {
    mainPageFixture::SetUp();
    aesResetSettings();
    vxrcStore() = vxrcStoreState{};
    console().consoleMode = toolsMode;
    loadMainDocument();
    HTMLayoutWindowAttachEventHandler(page, mainEventProc, nullptr, HANDLE_BEHAVIOR_EVENT);
  }
  void TearDown() override {
    vxfs::clearFaults();
    vxrcStore() = vxrcStoreState{};
    mainPageFixture::TearDown();
  }

  void show() {
    console().currentUtility = passwordStoreUtility;
    buildMainPage();
    ui.pump();
  }
  void setSettings(std::uint32_t save, std::uint32_t type) {
    ASSERT_TRUE(vxtest::writeDword(reg::hkcu, kRodove, "VXRC_savePasswords", save));
    ASSERT_TRUE(vxtest::writeDword(reg::hkcu, kRodove, "VXRC_saveType", type));
  }
  std::optional<std::uint32_t> setting(const char* name) {
    reg::Key k = reg::invalidKey;
    if (reg::openKey(reg::hkcu, std::string_view(kRodove), reg::query, &k) != reg::ok) return std::nullopt;
    std::uint32_t value = 0, size = 4;
    const bool found = reg::queryValue(k, std::string_view(name), nullptr, &value, &size) == reg::ok;
    reg::closeKey(k);
    return found ? std::optional(value) : std::nullopt;
  }
  std::string checkFile() const { return install.folder(9) + "vxrc_key.vxc"; }
  void typeBoth(const std::u16string& first, const std::u16string& second) {
    ui.set_value("input#VXMaster", first);
    ui.set_value("input#VXMaster2", second);
  }
  bool save() { return ui.click("button#saveVXRCSettings"); }
};

TEST_F(storePageTest, thePageShowsTheSavedChoice) {
  struct shownCase {
    std::uint32_t type;
    const char* checkFileContent;  // null: no check file
    const char* checkedRadio;
    bool blockEnabled;
    const char16_t* placeholder;
  } cases[] = {
      {0, "x", "button#VXRC_save", false, u""},
      {1, nullptr, "button#VXRC_saveencrypted", true, u""},
      {1, "", "button#VXRC_saveencrypted", true, u"** encrypted **"},  // any size counts
  };
  for (const shownCase& c : cases) {
    SCOPED_TRACE(c.checkedRadio + std::string(c.checkFileContent ? " with a check file" : ""));
    setSettings(1, c.type);
    ::unlink(checkFile().c_str());
    if (c.checkFileContent) install.writeFile(checkFile(), c.checkFileContent);
    show();
    EXPECT_EQ(ui.text("div.utility_header"), u"Хранение паролей удаленного управления");
    EXPECT_TRUE(ui.has_state(c.checkedRadio, STATE_CHECKED));
    EXPECT_EQ(ui.has_state("button#VXRC_save", STATE_CHECKED), c.type == 0);
    EXPECT_EQ(ui.has_state("div#div_encrypted", STATE_DISABLED), !c.blockEnabled);
    for (const char* input : {"input#VXMaster", "input#VXMaster2"}) {
      EXPECT_EQ(ui.attribute(input, "novalue"), c.placeholder) << input;
      EXPECT_EQ(ui.text(input), u"") << input;
    }
  }
  EXPECT_EQ(ui.attribute("button#VXRC_save", "value"), u"0");
  EXPECT_EQ(ui.attribute("button#VXRC_saveencrypted", "value"), u"1");
  EXPECT_TRUE(ui.exists("button#saveVXRCSettings.command.savebutton"));
  EXPECT_TRUE(ui.exists("button#restoreVXRCSettings.command.cancelbutton"));

  // The radios only switch the password block; the show buttons switch their own input.
  ASSERT_TRUE(ui.click("button#VXRC_save"));
  EXPECT_TRUE(ui.has_state("div#div_encrypted", STATE_DISABLED));
  ASSERT_TRUE(ui.click("button#VXRC_saveencrypted"));
  EXPECT_FALSE(ui.has_state("div#div_encrypted", STATE_DISABLED));
  ASSERT_TRUE(ui.click("button#utility_view2"));
  EXPECT_EQ(ui.attribute("input#VXMaster2", "type"), u"text");
  EXPECT_EQ(ui.attribute("input#VXMaster", "type"), u"password");
  ASSERT_TRUE(ui.click("button#utility_view"));
  EXPECT_EQ(ui.attribute("input#VXMaster", "type"), u"text");

  // Restore drops what was typed and the radio that was not saved.
  ASSERT_TRUE(ui.type("input#VXMaster2", u"typed"));
  ASSERT_TRUE(ui.click("button#VXRC_save"));
  ASSERT_TRUE(ui.click("button#restoreVXRCSettings"));
  EXPECT_EQ(ui.text("input#VXMaster2"), u"");
  EXPECT_TRUE(ui.has_state("button#VXRC_saveencrypted", STATE_CHECKED));
  EXPECT_EQ(setting("VXRC_saveType"), 1u);
  EXPECT_TRUE(boxes.shown().empty());
}

// Every refusal leaves the registry, the key and the check file as they were and keeps what was typed.
TEST_F(storePageTest, refusedPasswordsWriteNothing) {
  setSettings(1, 0);
  install.writeFile(checkFile(), "");
  show();
  ASSERT_TRUE(ui.click("button#VXRC_saveencrypted"));
  struct refusal {
    std::u16string first, second;
    const char16_t* box;
  } cases[] = {
      {u"abc", u"abcd", u"Пароли не совпадают."},
      {u"abcd", u"abc", u"Пароли не совпадают."},
      {u"", u"", u"Не указан пароль для удаленного управления."},
  };
  for (const refusal& c : cases) {
    SCOPED_TRACE(vxfs::toUtf8(c.first) + " / " + vxfs::toUtf8(c.second));
    boxes.clear();
    typeBoth(c.first, c.second);
    ASSERT_TRUE(save());
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].box.text, c.box);
    EXPECT_EQ(boxes.shown()[0].box.caption, u"Varnex");
    EXPECT_EQ(boxes.shown()[0].box.flags & 0xF, unsigned(vxwin::MB_OK));
    EXPECT_EQ(setting("VXRC_saveType"), 0u);
    EXPECT_EQ(vxrcStore().VXRC_saveType, 0u);  // the console goes on with the stored way
    EXPECT_FALSE(masterKeyIsSet());
    EXPECT_EQ(install.readFile(checkFile()), "");
    EXPECT_EQ(ui.text("input#VXMaster"), c.first);
    EXPECT_EQ(ui.text("input#VXMaster2"), c.second);
    EXPECT_TRUE(ui.has_state("button#VXRC_saveencrypted", STATE_CHECKED));
  }

  // Empty fields are refused while the placeholder says a password is set, too.
  setSettings(1, 1);
  show();
  EXPECT_EQ(ui.attribute("input#VXMaster", "novalue"), u"** encrypted **");
  boxes.clear();
  ASSERT_TRUE(save());
  ASSERT_EQ(boxes.shown().size(), 1u);
  EXPECT_EQ(boxes.shown()[0].box.text, u"Не указан пароль для удаленного управления.");
}

TEST_F(storePageTest, theMasterPasswordIsSetAndChanged) {
  setSettings(1, 0);
  show();
  ASSERT_TRUE(ui.click("button#VXRC_saveencrypted"));
  // Sixteen characters, all in the key; a seventeenth is not taken.
  EXPECT_FALSE(ui.type("input#VXMaster", u"abcdefghijklmnopQ"));
  ASSERT_TRUE(ui.type("input#VXMaster2", u"abcdefghijklmnop"));
  EXPECT_EQ(ui.text("input#VXMaster"), u"abcdefghijklmnop");
  ASSERT_TRUE(save());
  EXPECT_TRUE(boxes.shown().empty());  // the check file did not exist: no question
  EXPECT_EQ(masterKeyBytes(), keyOf("abcdefghijklmnop"));
  EXPECT_NE(masterKeyBytes(), keyOf("abcdefghijklmno"));
  EXPECT_EQ(install.readFile(checkFile()), checkValueOf("abcdefghijklmnop"));
  EXPECT_EQ(install.readFile(checkFile()).size(), 48u);
  EXPECT_EQ(setting("VXRC_saveType"), 1u);
  EXPECT_EQ(setting("VXRC_savePasswords"), 1u);  // written back as it was loaded
  // The page again from what was saved.
  EXPECT_TRUE(ui.has_state("button#VXRC_saveencrypted", STATE_CHECKED));
  EXPECT_EQ(ui.attribute("input#VXMaster", "novalue"), u"** encrypted **");
  EXPECT_EQ(ui.text("input#VXMaster"), u"");

  // The same password again: no question, the same 48 bytes.
  typeBoth(u"abcdefghijklmnop", u"abcdefghijklmnop");
  ASSERT_TRUE(save());
  EXPECT_TRUE(boxes.shown().empty());
  EXPECT_EQ(install.readFile(checkFile()), checkValueOf("abcdefghijklmnop"));

  // Another one asks first; No keeps everything, Yes takes the new password.
  typeBoth(u"second", u"second");
  boxes.answer(vxwin::IDNO);
  ASSERT_TRUE(save());
  ASSERT_EQ(boxes.shown().size(), 1u);
  EXPECT_EQ(boxes.shown()[0].box.text.find(u"Пароль шифрования паролей уже был установлен ранее. Если"), 0u);
  EXPECT_NE(boxes.shown()[0].box.text.find(u" \nВы уверены, что хотите установить новый файл шифрования паролей?"),
            std::u16string::npos);
  EXPECT_EQ(boxes.shown()[0].box.flags & 0xF, unsigned(vxwin::MB_YESNO));
  EXPECT_EQ(masterKeyBytes(), keyOf("abcdefghijklmnop"));
  EXPECT_EQ(install.readFile(checkFile()), checkValueOf("abcdefghijklmnop"));
  EXPECT_EQ(ui.text("input#VXMaster"), u"second");
  boxes.clear();
  boxes.answer(vxwin::IDYES);
  ASSERT_TRUE(save());
  EXPECT_EQ(boxes.shown().size(), 1u);
  EXPECT_EQ(masterKeyBytes(), keyOf("second"));
  EXPECT_EQ(install.readFile(checkFile()), checkValueOf("second"));

  // A check file that cannot be read: Cancel in the read-error box goes on without the question.
  boxes.clear();
  typeBoth(u"third", u"third");
  vxfs::failNext(vxfs::Op::open, vxfs::consolePath(checkFile()));
  boxes.answer(vxwin::IDCANCEL);
  ASSERT_TRUE(save());
  ASSERT_EQ(boxes.shown().size(), 1u);
  EXPECT_EQ(boxes.shown()[0].box.text.substr(0, 26), u"Ошибка при чтении из файла");
  EXPECT_EQ(install.readFile(checkFile()), checkValueOf("third"));

  // The built-in key material: the key and the check file stay.
  ASSERT_TRUE(ui.click("button#VXRC_save"));
  ASSERT_TRUE(save());
  EXPECT_EQ(setting("VXRC_saveType"), 0u);
  EXPECT_EQ(masterKeyBytes(), keyOf("third"));
  EXPECT_EQ(install.readFile(checkFile()), checkValueOf("third"));
  EXPECT_TRUE(ui.has_state("div#div_encrypted", STATE_DISABLED));
  EXPECT_EQ(ui.attribute("input#VXMaster", "novalue"), u"");

  // An empty check file holds no check value: setting a password over it asks nothing.
  install.writeFile(checkFile(), "");
  ASSERT_TRUE(ui.click("button#VXRC_saveencrypted"));
  boxes.clear();
  typeBoth(u"fourth", u"fourth");
  ASSERT_TRUE(save());
  EXPECT_TRUE(boxes.shown().empty());
  EXPECT_EQ(install.readFile(checkFile()), checkValueOf("fourth"));
}

// The new key is taken only once its check value is on disk: a failed write keeps the running key, the file
// and the registry as they were, so files stored later stay readable with the master password on disk.
TEST_F(storePageTest, aCheckFileThatCannotBeWrittenChangesNothing) {
  setSettings(0, 1);
  std::uint8_t old[16];
  std::memcpy(old, keyOf("old one").data(), 16);
  ASSERT_EQ(masterKey_set(old, 16), 0);
  ASSERT_TRUE(vxrc_writeKeyCheck());
  show();
  // The question (another password is set) comes after the check file was read; its write then fails.
  boxes.then([this](const vxwin::MessageBoxInfo&) {
    vxfs::failNext(vxfs::Op::open, vxfs::consolePath(checkFile()), 13 /* EACCES */);
    return std::optional<int>(vxwin::IDYES);
  });
  typeBoth(u"new one", u"new one");
  ASSERT_TRUE(save());
  ASSERT_EQ(boxes.shown().size(), 2u);
  const vxwin::MessageBoxInfo box = boxes.shown()[1].box;
  EXPECT_EQ(box.text, u"Невозможно сохранить файл " + vxfs::fromUtf8(vxfs::nativePath(keyCheckFilePath())) +
                          u": нет прав на запись.\nПароль шифрования паролей не изменен.");
  EXPECT_EQ(box.flags & 0xF, unsigned(vxwin::MB_OK));
  EXPECT_EQ(masterKeyBytes(), keyOf("old one"));
  EXPECT_EQ(install.readFile(checkFile()), checkValueOf("old one"));
  EXPECT_EQ(vxrc_checkMasterPassword(vxrcStore().masterKey), 1);
  EXPECT_EQ(setting("VXRC_saveType"), 1u);
  EXPECT_EQ(setting("VXRC_savePasswords"), 0u);
  EXPECT_EQ(ui.text("input#VXMaster"), u"new one");

  // A password whose digest begins with a zero byte makes no key: an internal error, no box, nothing written.
  std::string zero;
  for (int i = 0; zero.empty(); ++i) {
    const std::string candidate = "z" + std::to_string(i);
    if (keyOf(candidate)[0] == 0) zero = candidate;
  }
  setSettings(0, 0);
  ::unlink(checkFile().c_str());
  masterKey_wipe();
  show();
  ASSERT_TRUE(ui.click("button#VXRC_saveencrypted"));
  boxes.clear();
  recorder.clear();
  typeBoth(vxfs::fromUtf8(zero), vxfs::fromUtf8(zero));
  ASSERT_TRUE(save());
  EXPECT_TRUE(boxes.shown().empty());
  EXPECT_EQ(recorder.reports().size(), 1u);
  EXPECT_FALSE(masterKeyIsSet());
  EXPECT_EQ(setting("VXRC_saveType"), 0u);
  EXPECT_EQ(vxrcStore().VXRC_saveType, 0u);
  EXPECT_EQ(ui.text("input#VXMaster"), vxfs::fromUtf8(zero));
}

}  // namespace
