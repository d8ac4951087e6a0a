// The notification callback's loading rules: where each kind of address is loaded from.
#include "common/consoleMessages.h"
#include "common/fileio.h"
#include "common/serversLog.h"
#include "common/terminalID.h"
#include "common/vxc_protocol.h"
#include "platform/htmlayout/htmlayout_dom.hpp"
#include "platform/view/mirror.h"
#include "platform/win/mailslot.h"
#include "platform/win/registry.h"
#include "platform/win/utf.h"
#include "tests/support/linksTestSupport.h"
#include "tests/support/msgdoubles.h"
#include "tests/support/ownClassWindow.h"
#include "tests/support/reportRecorder.h"
#include "tests/support/tempInstall.h"
#include "vxc/model/loadEverything.h"
#include "vxc/model/terminalTables.h"
#include "vxc/page/consoleState.h"
#include "vxc/page/dialogWindow.h"
#include "vxc/page/internalErrorBox.h"
#include "vxc/page/notifyCallback.h"
#include "vxc/shell/consoleEnding.h"
#include "vxc/terminals/logRouting.h"

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <signal.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using vxtest::TempInstall;

// Feeds addresses to mainOnLoadData and loadResourceData over a temporary install, with a test
// window as the main window and a mirror that collects what the page is told. Local names and
// resources give LOAD_OK, web addresses are passed to the page to open and discarded for the
// control, and a file that is not found brings up a box. fileio has to be up before the loads, and
// each load reports its outcome through its result, the mirror's batch and the boxes shown.
class loadDataTest : public ::testing::Test {
 protected:
  TempInstall install;
  vxview::BrowserMirror mirror;
  HWND window = nullptr;
  void SetUp() override {
    // fileio keeps its state for the whole process, so it is reset before init here and again in
    // TearDown.
    fileio::resetForTests();
    ASSERT_TRUE(fileio::init());
    vxview::MirrorServerConfig config;
    config.port = 0;
    ASSERT_TRUE(mirror.start(config));
    window = vxtest::ownClassWindow(u"LoadDataTestWindow");
    vxapp::setMainWindow(window);
    // These two files are the ones the address table expects to find: a style sheet directly in
    // folder 3 and a font under fonts in folder 5.
    install.writeFile(install.folder(3) + "common-body.css", "body { color: black }");
    install.writeFile(install.folder(5) + "fonts/SourceCodePro-Regular.ttf", "font bytes");
  }
  void TearDown() override {
    // The main window is unset before the window is destroyed, so no dead handle is left behind as
    // the main one.
    vxapp::setMainWindow(nullptr);
    vxwin::destroyWindow(window);
    vxwin::unregisterClass(u"LoadDataTestWindow");
    mirror.stop();
    fileio::resetForTests();
  }
  // Builds the load notification by hand and passes it straight to the handler, with the fields
  // not set here left at zero.
  int load(const char16_t* uri) {
    NMHL_LOAD_DATA rec{};
    rec.hdr.hwndFrom = window;
    rec.hdr.code = HLN_LOAD_DATA;
    rec.uri = uri;
    return mainOnLoadData(&rec);
  }
};

// A missing file still gives LOAD_OK; only the box, which has the address as its text, tells it
// from a file that was found.
TEST_F(loadDataTest, eachKindOfAddressGoesWhereItBelongs) {
  struct row {
    const char16_t* uri;
    int result;
    const char* opened;  // what the page is told to open in a new tab, or ""
    bool box;            // the "File not found" box
  };
  const row rows[] = {
      {u"common-body.css", LOAD_OK, "", false},
      {u"SourceCodePro-Regular.ttf", LOAD_OK, "", false},
      {u"missing.png", LOAD_OK, "", true},
      {u"missing.ttf", LOAD_OK, "", true},
      {u"http://example.invalid/a", LOAD_DISCARD, "http://example.invalid/a", false},
      {u"https://example.invalid/b", LOAD_DISCARD, "https://example.invalid/b", false},
      {u"vxrc:192.0.2.7", LOAD_OK, "", false},
      {u"res:main.html", LOAD_OK, "", false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(vxutf::toUtf8(r.uri));
    // Made anew for each row, so shown() counts only the boxes of this address.
    vxwin::ScriptedMessageBoxes boxes;
    // Empties the mirror first, so the batch taken after the load holds only what that load
    // caused.
    mirror.flush();
    EXPECT_EQ(load(r.uri), r.result);
    const std::string batch = mirror.flush();
    if (*r.opened) EXPECT_NE(batch.find(r.opened), std::string::npos) << batch;
    else EXPECT_EQ(batch.find("open"), std::string::npos) << batch;
    ASSERT_EQ(boxes.shown().size(), r.box ? 1u : 0u);
    if (r.box) {
      EXPECT_EQ(boxes.shown()[0].box.caption, u"File not found");
      EXPECT_EQ(boxes.shown()[0].box.text, r.uri);
    }
  }
}

TEST_F(loadDataTest, resourceAddresses) {
  EXPECT_EQ(loadResourceData(window, nullptr), LOAD_DISCARD);
  EXPECT_EQ(loadResourceData(window, u""), LOAD_DISCARD);
  EXPECT_EQ(loadResourceData(window, u"skin.css"), LOAD_OK);
  // The prefix and the name come to 4 + 300 = 304 characters. An address that long is reported and
  // discarded, while null and empty ones are discarded above.
  const std::u16string tooLong = u"res:" + std::u16string(300, u'a');
  ReportRecorder rec;
  EXPECT_EQ(loadResourceData(window, tooLong.c_str()), LOAD_DISCARD);
  EXPECT_EQ(rec.places(), std::vector<std::string>{"win32:420"});
}

}  // namespace
