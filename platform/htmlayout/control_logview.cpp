// `widget type=logview`: an element drawn by a child window of the host. Entering a page asks the host to
// create (or lend) the window, HLN_CREATE_CONTROL; leaving it tells the host, HLN_DESTROY_CONTROL, and
// destroys the window unless the host took it back by clearing the handle.
#include "platform/htmlayout/engine.h"
#include "platform/win/msgwin.h"

namespace htmlayout::engine {
namespace {

struct logview_ctl : event_handler {
  void attached(HELEMENT he) override {
    hl_node* n = checked(he);
    hl_document* d = document_of(n);
    if (!d || n->control_hwnd) return;
    NMHL_CREATE_CONTROL rec{};
    rec.helement = he;
    rec.inHwndParent = d->hwnd;
    notify(d, HLN_CREATE_CONTROL, &rec);
    n->control_hwnd = rec.outControlHwnd;
  }
  void detached(HELEMENT he) override {
    hl_node* n = checked(he);
    hl_document* d = document_of(n);
    if (!n->control_hwnd) return;
    NMHL_DESTROY_CONTROL rec{};
    rec.helement = he;
    rec.inoutControlHwnd = n->control_hwnd;
    notify(d, HLN_DESTROY_CONTROL, &rec);
    n->control_hwnd = nullptr;
    if (rec.inoutControlHwnd && vxwin::isWindow(rec.inoutControlHwnd)) vxwin::destroyWindow(rec.inoutControlHwnd);
  }
};

}  // namespace

event_handler* logview_control() {
  static logview_ctl c;
  return &c;
}

}  // namespace htmlayout::engine
