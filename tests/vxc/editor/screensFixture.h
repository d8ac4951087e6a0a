// The screens of both monitors on the headless engine with the real version plug-ins: a terminal of either
// version shown with its screens, and readers of the screens areas and the boxes shown, for the tests of the
// screens and of the video pane.
#pragma once

#include "platform/win/files.h"
#include "tests/support/utf16Bytes.h"
#include "tests/vxc/editor/optionDialogFixture.h"
#include "vxc/editor/screens.h"
#include "vxc/editor/terminalSave.h"
#include "vxc/model/loadEverything.h"
#include "vxc/model/terminal.h"
#include "vxc/page/consoleState.h"
#include "vxc/shell/mainPage.h"

#include <string>
#include <vector>

namespace vxctest {

class screensTest : public optionDialogFixture {
 protected:
  ::terminal* t = nullptr;
  htmlayout::test::Driver ui;
  consoleState savedState;

  void SetUp() override {
    optionDialogFixture::SetUp();
    savedState = console();
    console() = consoleState{};
    for (const char* name : {"rdp1", "rdp2"}) {
      auto* c = new GUIConnectionsFile(name);
      c->set("server", u"10.0.0.1", nullptr);
      ASSERT_TRUE(c->save());
      ASSERT_TRUE(registerConnection(c));
    }
    t = new ::terminal(nettest::macOf("00:1A:2B:00:00:07"), 0x0100007F, "seven", u"");
    ASSERT_TRUE(uiTerminals::add(t));
    loadMainDocument();
    buildMainPage();
    ui.set_window(mainWindow);
  }
  void TearDown() override {
    vxfs::clearFaults();
    console() = savedState;
    menuScreenIndex = -1;
    menuConnectionFile.clear();
    optionDialogFixture::TearDown();
    // The list only points at its terminals; the suite's tests run in one process, one after another.
    delete t;
    t = nullptr;
  }

  std::u16string path(const char* name) const {
    std::u16string p;
    EXPECT_TRUE(t->filePath(p, name));
    return p;
  }
  // The terminal with this "config.vxc" (lines joined by CR LF) and the given version, as a selection shows it.
  void select(const std::vector<const char*>& lines, const specPlugin* version = nullptr) {
    std::u16string text;
    for (const char* l : lines) text += vxfs::fromUtf8(l) + u"\r\n";
    install.writeFile(vxfs::nativePath(path("config.vxc")), vxtest::utf16le(text, true));
    loadTerminalDir(t);
    t->setSpec(const_cast<specPlugin*>(version));
    currentTerminal = t;
    baselineConfig.assign(t->getConfig());
    showTerminalConfigPanes();
    buildScreensArea(false);
    buildScreensArea(true);
  }
  std::string fileText() const {
    std::string bytes;
    if (!vxfs::readFile(path("config.vxc"), bytes)) return "<missing>";
    std::u16string text;
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
      text += char16_t(static_cast<unsigned char>(bytes[i]) | static_cast<unsigned char>(bytes[i + 1]) << 8);
    return vxfs::toUtf8(text);
  }
  // The entries of each screen of a monitor as "name" (empty for a placeholder) with "+" for own options.
  std::vector<std::string> layout(bool monitor2) const {
    std::vector<std::string> out;
    const screenList& list = t->getConfig().screens(monitor2);
    for (const screen* s : list) {
      std::string row = s->hidden ? "hidden:" : "";
      for (const connectionEntry* e : s->connections) {
        row += (e->name.c_str() ? e->name.c_str() : "");
        if (e->options.count()) row += "+";
        row += ",";
      }
      out.push_back(row);
    }
    return out;
  }
  std::vector<std::string> boxTexts() const {
    std::vector<std::string> out;
    for (const auto& b : boxes.shown()) out.push_back(utf8(b.box.text));
    return out;
  }
};

}  // namespace vxctest
