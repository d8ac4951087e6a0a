// The driver with real windows of the message layer: a handler that asks a message box gets the
// scripted answer, a window timer runs on the manual clock, and the driver reads the page back.
#include "pageFixture.h"
#include "platform/win/msgbox.h"
#include "platform/win/msgwin.h"

namespace {

using htmlayout::dom::element;

struct DialogPage {
  HWND hwnd = nullptr;
  int answers = 0;
  int ticks = 0;
};
DialogPage* page = nullptr;

bool onEvent(void*, HELEMENT, unsigned group, void* prms) {
  if (group != HANDLE_BEHAVIOR_EVENT) return false;
  auto& p = *static_cast<BEHAVIOR_EVENT_PARAMS*>(prms);
  if (p.cmd != BUTTON_CLICK) return false;
  int a = vxwin::messageBox(page->hwnd, u"Сохранить изменения?", u"Varnex", vxwin::MB_YESNO);
  element status = element::root_element(page->hwnd).find_first("div#status");
  status.set_text(a == vxwin::IDYES ? u"saved" : u"kept");
  ++page->answers;
  return true;
}

vxwin::LRESULT proc(HWND h, vxwin::UINT m, vxwin::WPARAM w, vxwin::LPARAM l) {
  bool handled = false;
  vxwin::LRESULT r = HTMLayoutProcND(h, m, w, l, &handled);
  if (handled) return r;
  if (m == vxwin::WM_CREATE) {
    page->hwnd = h;
    std::string html = "<body><button id=save>Save</button><div id=status></div></body>";
    HTMLayoutLoadHtml(h, reinterpret_cast<const uint8_t*>(html.data()), static_cast<unsigned>(html.size()));
    HTMLayoutWindowAttachEventHandler(h, &onEvent, nullptr, HANDLE_BEHAVIOR_EVENT);
    vxwin::setTimer(h, 5, 1000);
    return 0;
  }
  if (m == vxwin::WM_TIMER) {
    ++page->ticks;
    return 0;
  }
  return vxwin::defWindowProc(h, m, w, l);
}

TEST(Driver, ScriptedBoxesAndTheManualClockDriveARealWindow) {
  DialogPage state;
  page = &state;
  htmlayout::test::Driver ui;
  ui.clock();  // the window's timer runs on the manual clock from the start
  vxwin::WindowClass wc{u"VXEngineDriverTest", &proc, 0};
  if (!vxwin::isClassRegistered(wc.name)) {
    ASSERT_NE(vxwin::registerClass(wc), 0);
  }
  vxwin::CreateParams cp;
  cp.className = wc.name;
  HWND w = vxwin::createWindow(cp);
  ASSERT_NE(w, nullptr);
  ui.set_window(w);
  ui.boxes().answer(vxwin::IDNO).answer(vxwin::IDYES);
  ASSERT_TRUE(ui.click("button#save"));
  EXPECT_EQ(ui.text("div#status"), u"kept");
  ASSERT_TRUE(ui.click("button#save"));
  EXPECT_EQ(ui.text("div#status"), u"saved");
  ASSERT_EQ(ui.boxes().shown().size(), 2u);
  EXPECT_EQ(ui.boxes().shown()[0].box.text, u"Сохранить изменения?");
  EXPECT_EQ(state.ticks, 0);
  ui.advance(1000);
  EXPECT_EQ(state.ticks, 1);
  // A disabled window takes no input.
  vxwin::enableWindow(w, false);
  EXPECT_FALSE(ui.click("button#save"));
  vxwin::enableWindow(w, true);
  vxwin::destroyWindow(w);
  EXPECT_FALSE(ui.exists("button#save"));
  page = nullptr;
}

}  // namespace
