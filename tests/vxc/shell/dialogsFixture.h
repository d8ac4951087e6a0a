// The main page with the dialogs of the shell driven inside their modal loops: the last box shown, a
// terminal's folder, and the four values of the add and find form.
#pragma once

#include "platform/win/files.h"
#include "tests/support/dialogFixture.h"

#include <string>

namespace vxctest {

class dialogsTest : public dialogFixture {
 protected:
  std::u16string lastBox() const {
    const auto shown = boxes.shown();
    return shown.empty() ? std::u16string() : shown.back().box.text;
  }
  bool folderExists(const char* dotted) const {
    return vxfs::stat(vxtest::TempInstall::console(terminal(dotted))) == vxfs::Kind::folder;
  }
  // Types the form's four values (empty texts clear the input).
  static void fill(htmlayout::test::Driver& ui, const std::u16string& mac, const std::u16string& ip,
                   const std::u16string& host, const std::u16string& comment) {
    ui.set_value("input#MACValue", mac);
    ui.set_value("input#IPValue", ip);
    ui.set_value("input#hostValue", host);
    ui.set_value("input#commentValue", comment);
  }
};

}  // namespace vxctest
