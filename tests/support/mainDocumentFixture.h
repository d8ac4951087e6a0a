// The main page on the headless engine with a skin folder of its own, for the tests of the skin files, the
// main document and page, the utility pages and the shared page pieces: skin and version files written into
// the installation, the page's ids and style, and a utility picked as the list's selection handler picks it.
#pragma once

#include "common/textEncoding.h"
#include "tests/support/mainPageFixture.h"
#include "vxc/utilities/utilityPages.h"

#include <string>
#include <vector>

namespace vxctest {

class uiPageTest : public mainPageFixture {
 protected:
  uiPageTest() : mainPageFixture(0x7C00) {}

  static std::string utf8(const std::u16string& s) { return wideToUtf8(s); }

  std::string skin() const { return install.folder(3); }
  void writeSkin(const char* name, const std::string& bytes) const { install.writeFile(skin() + name, bytes); }
  static std::u16string tempInstallConsole(const std::string& native) { return vxtest::TempInstall::console(native); }
  void addVersion(const std::string& root, const char* name, bool pc, bool pi) const {
    const std::string folder = root + name + "/";
    install.writeFile(folder + "version", std::string(name) + "\n");
    if (pc) {
      install.writeFile(folder + "varnex.pxe", "pxe");
      install.writeFile(folder + "packages", "list");
    }
    if (pi) install.writeFile(folder + "pi2/start.elf", "elf");
  }
  int uiReports() const {
    int n = 0;
    for (const auto& p : recorder.places()) n += p.rfind("ui:", 0) == 0;
    return n;
  }
  std::vector<std::string> ids(const std::string& selector) const {
    std::vector<std::string> out;
    for (const auto& e : ui.find_all(selector)) out.push_back(utf8(e.attribute("id")));
    return out;
  }
  std::string styleText() const { return ui.find("style").utf8_text(); }
  // As the list's selection handler does: a reference taken for the call, which hands it over.
  void pick(const std::string& selector) const {
    HELEMENT option = ui.find(selector);
    if (option) HTMLayout_UseElement(option);
    onUtilitySelected(option);
  }
};

}  // namespace vxctest
