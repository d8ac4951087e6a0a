// Settings and log from the terminal the console runs on, against the simulated terminal's channel peer and
// its misbehaving variants.
#include "common/terminalID.h"
#include "common/vChannel.h"
#include "common/vxc_protocol.h"
#include "platform/win/files.h"
#include "tests/support/scopedEnv.h"
#include "tests/support/terminalFixture.h"
#include "tests/support/toolProcess.h"
#include "tools/terminalTestKey.h"
#include "vxc/model/terminal.h"
#include "vxc/model/terminalTables.h"
#include "vxc/page/consoleState.h"
#include "vxc/shell/mainWindow.h"
#include "vxc/shell/wizard_config.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::uint8_t kMac[6] = {0x02, 0x56, 0x58, 0x00, 0x00, 0x01};
const std::u16string kSettings = u"screen_resolution=1920x1080\nkeyboard=ru\n";

std::u16string question(const std::u16string& settings) {
  return u"Вы загрузили терминал с маком 02:56:58:00:00:01 после работы мастера настройки терминала. Терминал "
         u"загрузился с такими настройками:\n" +
         settings + u"\nСохранить эти настройки в конфигурационный файл терминала?";
}

class wizardConfigTest : public vxctest::terminalFixture {
 protected:
  std::string socketPath;
  std::string tool;
  // The console's temporary files have fixed names: test programs running side by side each get their own.
  std::optional<vxtest::ScopedEnv> tmp;
  void SetUp() override {
    vxctest::terminalFixture::SetUp();
    install.makeFolder(install.root() + "tmp/");
    tmp.emplace("TMPDIR", (install.root() + "tmp").c_str());
    tool = vxtest::toolPath("vxsim_terminal");
    socketPath = install.root() + "vchannel.sock";
    ::setenv("VARNEX_VCHANNEL", socketPath.c_str(), 1);
    ::unsetenv("VARNEX_VCHANNEL_STATIC");
    vxcProtocol::setSigningKey(vxtestkey::terminalPublic);
    terminalID::setLeaseQueryTimeout(50);
    // The simulated terminal answers at once; a generous wait keeps a starved peer on a loaded machine from
    // looking like a silent one. The tests of silence set the real wait back.
    vChannel::readTimeoutMs = 20000;
    wizardConfig_resetForTests();
    console() = consoleState();
    console().consoleMode = toolsMode;  // no list to keep in step here
  }
  void TearDown() override {
    vChannel::readTimeoutMs = 3000;
    ::unsetenv("VARNEX_VCHANNEL");
    ::unsetenv("VARNEX_VCHANNEL_STATIC");
    wizardConfig_resetForTests();
    console() = consoleState();
    currentTerminal = nullptr;
    tmp.reset();
    vxctest::terminalFixture::TearDown();
  }
  std::vector<std::string> peerArgs(std::vector<std::string> extra) const {
    std::vector<std::string> argv{tool, "wizard", "--socket", socketPath};
    argv.insert(argv.end(), extra.begin(), extra.end());
    return argv;
  }
  static ::terminal* theTerminal() { return uiTerminals::findByMAC(MAC(kMac)); }
  static std::vector<std::string> logOf(const ::terminal* t) {
    std::vector<std::string> out;
    for (std::uint32_t i = 0; t && i < t->log.count; ++i) {
      std::string line;
      for (std::uint16_t k = 0; k < t->log.lineAt(i)->length; ++k) line += char(t->log.lineAt(i)->text[k]);
      out.push_back(line);
    }
    return out;
  }
  // A configuration file as narrow text (it is written as UTF-16).
  std::string savedConfig() const {
    std::string text = install.readFile(terminal("02.56.58.00.00.01") + "config.vxc");
    std::erase(text, '\0');
    return text;
  }
  // Where the console puts its temporary files: the user's own folder below $TMPDIR.
  std::string tempFolder() const {
    return install.root() + "tmp/varnex-" + std::to_string(::getuid()) + "/varnex_tmp/";
  }
  static std::string rdpMac() {
    char text[18];
    return MAC(console().rdpTerminalMac).toText(text);
  }
};

#define NEEDS_PEER() \
  if (tool.empty()) GTEST_SKIP() << "tools/vxsim_terminal is not built in this build folder"

// The whole exchange on either channel: identification, the question, the saved settings and the log.
TEST_F(wizardConfigTest, settingsAreOfferedAndSavedAndTheLogArrives) {
  NEEDS_PEER();
  for (bool isStatic : {false, true}) {
    SCOPED_TRACE(isStatic ? "static channel" : "dynamic channel");
    unloadEverything();
    if (isStatic) ::setenv("VARNEX_VCHANNEL_STATIC", "1", 1);
    std::vector<std::string> argv = peerArgs({"--log", "first line\nsecond line\n"});
    if (isStatic) argv.push_back("--static");
    vxtest::ToolProcess peer(argv);
    ASSERT_EQ(peer.line(), "ready");
    boxes.clear();
    boxes.answer(vxwin::IDOK);
    wizardConfig_check();
    EXPECT_EQ(rdpMac(), "02:56:58:00:00:01");
    EXPECT_STREQ(console().rdpTerminalVersion, "6.2.79");
    EXPECT_EQ(versionCaptionText(), u"Varnex v.6.2.79 on 02.56.58.00.00.01");
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].box.text, question(kSettings));
    EXPECT_EQ(boxes.shown()[0].box.caption, u"Varnex");
    EXPECT_EQ(boxes.shown()[0].box.flags, vxwin::MB_OKCANCEL);
    EXPECT_EQ(boxes.shown()[0].box.owner, nullptr);
    ::terminal* t = theTerminal();
    ASSERT_NE(t, nullptr);
    // Only the first line of a message carries the tag.
    EXPECT_EQ(logOf(t), (std::vector<std::string>{"[VXVCL] first line", "second line"}));
    const std::string saved = savedConfig();
    EXPECT_NE(saved.find("keyboard=ru"), std::string::npos) << saved;
    EXPECT_NE(saved.find("screen_resolution=1920x1080"), std::string::npos) << saved;
    // The temporary configuration is gone.
    EXPECT_TRUE(install.exists(tempFolder()));
    EXPECT_FALSE(install.exists(tempFolder() + "tmpconfig.vxc"));
    ::unsetenv("VARNEX_VCHANNEL_STATIC");
  }
}

// The received own options replace equal keys and join the others; the rest of the configuration stays.
TEST_F(wizardConfigTest, receivedOptionsAreMergedIntoTheTerminalsConfiguration) {
  NEEDS_PEER();
  install.writeFile(terminal("02.56.58.00.00.01") + "config.vxc", "keyboard=de\nvolume=7\nnext screen\n");
  loadEverything();
  vxtest::ToolProcess peer(peerArgs({"--settings", "keyboard=ru\nclock=24h\n"}));
  ASSERT_EQ(peer.line(), "ready");
  boxes.answer(vxwin::IDOK);
  wizardConfig_check();
  ::terminal* t = theTerminal();
  ASSERT_NE(t, nullptr);
  const GUIConfigFile& c = t->getConfig();
  ASSERT_NE(c.commonValue("keyboard"), nullptr);
  EXPECT_EQ(std::u16string(c.commonValue("keyboard")), u"ru");
  EXPECT_EQ(std::u16string(c.commonValue("volume")), u"7");
  EXPECT_EQ(std::u16string(c.commonValue("clock")), u"24h");
  EXPECT_EQ(c.screensM1.count, 2u);
  const std::string saved = savedConfig();
  EXPECT_NE(saved.find("clock=24h"), std::string::npos) << saved;
  EXPECT_EQ(saved.find("keyboard=de"), std::string::npos) << saved;
}

// Settings the user accepted that cannot be written are told, with the file and the reason; the console
// then holds what the file holds.
TEST_F(wizardConfigTest, aFailedSaveOfTheAcceptedSettingsIsToldAndTheConsoleKeepsTheFile) {
  NEEDS_PEER();
  install.writeFile(terminal("02.56.58.00.00.01") + "config.vxc", "keyboard=de\n");
  loadEverything();
  vxtest::ToolProcess peer(peerArgs({"--settings", "keyboard=ru\n"}));
  ASSERT_EQ(peer.line(), "ready");
  boxes.answer(vxwin::IDOK);
  vxfs::failNext(vxfs::Op::rename, vxtest::TempInstall::console(terminal("02.56.58.00.00.01") + "config.vxc"), EACCES);
  wizardConfig_check();
  vxfs::clearFaults();
  ASSERT_EQ(boxes.shown().size(), 2u);
  const std::u16string box = boxes.shown()[1].box.text;
  EXPECT_EQ(box.rfind(u"Невозможно сохранить файл ", 0), 0u);
  EXPECT_NE(box.find(u"02.56.58.00.00.01/config.vxc: нет прав на запись."), std::u16string::npos);
  EXPECT_EQ(boxes.shown()[1].box.caption, u"Ошибка");
  EXPECT_NE(savedConfig().find("keyboard=de"), std::string::npos);
  ::terminal* t = theTerminal();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(std::u16string(t->getConfig().commonValue("keyboard")), u"de");
}

// Cancel keeps the terminal's configuration; the version decides whether the log is asked for at all. Only
// digit.digit.two digits is a version: any other text is said once and asks for nothing, also a text that merely
// starts like one.
TEST_F(wizardConfigTest, cancelAndTheVersionsThatGiveALog) {
  NEEDS_PEER();
  struct row {
    const char* version;
    bool logAsked;
    bool wrongLine;
  };
  const row rows[] = {{"5.4.79", false, false}, {"5.4.80", true, false},  {"6.2.79", true, false},
                      {"5.4.8", false, true},   {"5.4.800", false, true}, {"5.4.80b", false, true},
                      {"5.x.1", false, true},   {"15.4.80", false, true}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.version);
    unloadEverything();
    wizardConfig_resetForTests();
    recorder.clear();
    vxtest::ToolProcess peer(peerArgs({"--version", r.version}));
    ASSERT_EQ(peer.line(), "ready");
    boxes.clear();
    boxes.answer(vxwin::IDCANCEL);
    wizardConfig_check();
    EXPECT_STREQ(console().rdpTerminalVersion, r.version);
    EXPECT_EQ(boxes.shown().size(), 1u);
    EXPECT_FALSE(install.exists(terminal("02.56.58.00.00.01") + "config.vxc"));
    EXPECT_EQ(linesWith("Wrong version from 025658000001."), r.wrongLine ? 1 : 0);
    EXPECT_EQ(recorder.lines().size(), r.wrongLine ? 1u : 0u);
    // A terminal whose log came is seen (and made); without a log nothing knows it.
    ::terminal* t = theTerminal();
    EXPECT_EQ(t != nullptr, r.logAsked);
    if (t) {
      EXPECT_EQ(logOf(t).size(), 2u);
    }
  }
}

// A version text of the wrong form: one line for the whole run, and no log.
TEST_F(wizardConfigTest, aWrongVersionIsSaidOncePerRun) {
  NEEDS_PEER();
  vxtest::ToolProcess peer(peerArgs({"--version", "5.x.1"}));
  ASSERT_EQ(peer.line(), "ready");
  for (int check = 0; check < 3; ++check) {
    boxes.answer(vxwin::IDCANCEL);
    wizardConfig_check();
  }
  EXPECT_EQ(linesWith("Wrong version from 025658000001."), 1);
  EXPECT_EQ(boxes.shown().size(), 3u);
  EXPECT_EQ(theTerminal(), nullptr);
}

// Terminals that do not play their part: nothing is offered, the caption state stays empty or keeps no MAC,
// and the wait ends.
TEST_F(wizardConfigTest, terminalsThatDoNotAnswerProperly) {
  NEEDS_PEER();
  vChannel::readTimeoutMs = 3000;
  struct row {
    const char* variant;
    const char* report;  // a report place expected, or ""
  };
  const row rows[] = {
      {"silent", ""},
      {"badmac", "wizard_config:200"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.variant);
    vxtest::ToolProcess peer(peerArgs({"--variant", r.variant}));
    ASSERT_EQ(peer.line(), "ready");
    boxes.clear();
    const auto start = std::chrono::steady_clock::now();
    wizardConfig_check();
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(boxes.shown().empty());
    EXPECT_EQ(rdpMac(), "00:00:00:00:00:00");
    EXPECT_STREQ(console().rdpTerminalVersion, "");
    EXPECT_LT(took, std::chrono::seconds(8));
    if (*r.report) {
      EXPECT_TRUE(reported(r.report));
    }
  }
  EXPECT_EQ(linesWith("Received incorrect REQUEST message"), 1);
}

// A terminal that never stops sending is cut off: endless settings are dropped, an endless log ends and no
// log is asked for again in this run.
TEST_F(wizardConfigTest, endlessSendersAreBounded) {
  NEEDS_PEER();
  wizardConfig_setTimeBoundForTests(500);
  {
    vxtest::ToolProcess peer(peerArgs({"--variant", "endlesssettings"}));
    ASSERT_EQ(peer.line(), "ready");
    wizardConfig_check();
    EXPECT_TRUE(boxes.shown().empty());
    EXPECT_TRUE(reported("wizard_config:70"));
  }
  {
    vxtest::ToolProcess peer(peerArgs({"--variant", "endlesslog"}));
    ASSERT_EQ(peer.line(), "ready");
    boxes.answer(vxwin::IDCANCEL);
    wizardConfig_check();
    EXPECT_TRUE(reported("wizard_config:280"));
    EXPECT_EQ(linesWith("Failed to read log over virtual channel, line 139."), 1);
    ::terminal* t = theTerminal();
    ASSERT_NE(t, nullptr);
    const std::size_t lines = logOf(t).size();
    EXPECT_GT(lines, 0u);
    // The next check offers the settings again but takes no log.
    boxes.answer(vxwin::IDCANCEL);
    wizardConfig_check();
    EXPECT_EQ(logOf(t).size(), lines);
    EXPECT_EQ(boxes.shown().size(), 2u);
  }
}

// The question's wait runs the caption timer again: that check does nothing, and the exchange still saves
// for the MAC it asked about.
TEST_F(wizardConfigTest, aCheckInsideTheQuestionDoesNothing) {
  NEEDS_PEER();
  vxtest::ToolProcess peer(peerArgs({}));
  ASSERT_EQ(peer.line(), "ready");
  bool nestedQuestion = false;
  boxes.then([&](const vxwin::MessageBoxInfo&) -> std::optional<int> {
    const std::size_t before = boxes.shown().size();
    wizardConfig_check();
    nestedQuestion = boxes.shown().size() != before;
    return vxwin::IDOK;
  });
  wizardConfig_check();
  EXPECT_FALSE(nestedQuestion);
  EXPECT_EQ(rdpMac(), "02:56:58:00:00:01");
  EXPECT_TRUE(install.exists(terminal("02.56.58.00.00.01") + "config.vxc"));
}

// Outside any remote-desktop session nothing is asked and nothing waits.
TEST_F(wizardConfigTest, outsideAnyChannelNothingBlocks) {
  ::unsetenv("VARNEX_VCHANNEL");
  std::memcpy(console().rdpTerminalMac, kMac, 6);
  std::strcpy(console().rdpTerminalVersion, "6.2.79");
  const auto start = std::chrono::steady_clock::now();
  wizardConfig_check();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
  EXPECT_EQ(rdpMac(), "00:00:00:00:00:00");
  EXPECT_STREQ(console().rdpTerminalVersion, "");
  EXPECT_EQ(versionCaptionText(), u"");
  EXPECT_TRUE(boxes.shown().empty());
}

}  // namespace
