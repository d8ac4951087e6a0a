// The terminal configuration editor on the headless engine: the main page with one terminal "alpha" shown,
// the user's temporary folder of its own, and the file, view and list readers the editor's tests share.
#pragma once

#include "common/CLSI.h"
#include "common/textEncoding.h"
#include "platform/win/files.h"
#include "tests/support/mainPageFixture.h"
#include "tests/support/scopedEnv.h"
#include "tests/support/utf16Bytes.h"
#include "vxc/editor/templateConnectionFiles.h"
#include "vxc/editor/templatesTab.h"
#include "vxc/editor/terminalDhcpPane.h"
#include "vxc/editor/terminalSave.h"
#include "vxc/editor/terminalSelection.h"
#include "vxc/model/loadEverything.h"
#include "vxc/model/terminal.h"
#include "vxc/page/consoleState.h"
#include "vxc/page/editMarks.h"
#include "vxc/shell/mainEvents.h"
#include "vxc/shell/mainPage.h"

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vxctest {

class editorTest : public mainPageFixture {
 protected:
  editorTest() : mainPageFixture(0x7D10) {}

  static std::string utf8(const std::u16string& s) { return wideToUtf8(s); }
  // The box of a save of the file that failed for want of rights.
  static std::u16string rightsError(const std::u16string& file,
                                    const std::u16string& outcome = u"Изменения не сохранены.") {
    return u"Невозможно сохранить файл " + vxfs::fromUtf8(vxfs::nativePath(file)) + u": нет прав на запись.\n" +
           outcome;
  }

  ::terminal* t = nullptr;
  std::optional<vxtest::ScopedEnv> tmpEnv;

  // The text test writes into the user's temporary folder, which tests running side by side would share.
  void SetUp() override {
    mainPageFixture::SetUp();
    const std::string own = install.folder(10) + "tmp";
    install.makeFolder(own + "/");
    tmpEnv.emplace("TMPDIR", own.c_str());
    loadMainDocument();
    t = addTerminal("00:1A:2B:00:00:01", "alpha");
  }
  void TearDown() override {
    vxfs::clearFaults();
    tmpEnv.reset();
    mainPageFixture::TearDown();
  }

  std::u16string path(const ::terminal* of, const char* name) const {
    std::u16string p;
    EXPECT_TRUE(of->filePath(p, name));
    return p;
  }
  std::u16string path(const char* name) const { return path(t, name); }
  void writeFile(const std::u16string& file, const std::u16string& text) const {
    install.writeFile(vxfs::nativePath(file), vxtest::utf16le(text, true));
  }
  // The file's text without its byte-order mark; "<missing>" when there is none.
  std::string fileText(const std::u16string& file) const {
    std::string bytes;
    if (!vxfs::readFile(file, bytes)) return "<missing>";
    std::u16string text;
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
      text += char16_t(static_cast<unsigned char>(bytes[i]) | static_cast<unsigned char>(bytes[i + 1]) << 8);
    return utf8(text);
  }
  void registerTemplateFile(const char* name, std::initializer_list<std::pair<const char*, const char16_t*>> options) {
    auto* file = new GUITemplatesFile(name);
    for (const auto& [k, v] : options) file->set(k, v, nullptr);
    ASSERT_TRUE(file->save());
    ASSERT_TRUE(registerTemplate(file));
  }
  // The terminal read from its folder and shown as a selection shows it.
  void select(::terminal* which) {
    loadTerminalDir(which);
    currentTerminal = which;
    baselineConfig.assign(which->getConfig());
    showTerminalConfigPanes();
  }
  void showPage() {
    buildMainPage();
    select(t);
  }
  std::u16string view() const { return ui.find("plaintext#textConfig").get_value(); }
  void setView(const std::u16string& text) const { ui.find("plaintext#textConfig").set_value(text); }
  bool saveLit(const char* id) const { return !ui.has_state(std::string("button#") + id, STATE_DISABLED); }
  std::string display(const char* panel) const {
    std::u16string value;
    ui.find(std::string("div[panel=") + panel + "]").get_style_attribute("display", value);
    return "display:" + utf8(value);
  }
  std::vector<std::string> templateItems(const char* list) const {
    std::vector<std::string> out;
    for (const auto& e : ui.find_all(std::string("ul#") + list + " > li")) out.push_back(utf8(e.attribute("file")));
    return out;
  }
};

}  // namespace vxctest
