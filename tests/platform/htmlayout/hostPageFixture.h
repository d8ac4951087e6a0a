// A page whose host is a test double: it records what the engine asks of it (data for every URI, behaviors by
// name, child windows for controls) and answers as the console does.
#pragma once

#include "pageFixture.h"
#include "platform/win/msgwin.h"

#include <string>
#include <vector>

namespace vxtest {

using htmlayout::dom::element;

struct Host {
  HWND hwnd = nullptr;
  std::vector<std::string> calls;
  std::string css;             // handed over for "skin.css"
  std::string rebuildOnImage;  // set as the body's HTML while an image is asked for (a nested loop's work)
  bool attach_known = true;    // answer ATTACH_BEHAVIOR through the behavior list
  bool keep_control = true;    // take the control window back on destroy
  HWND control = reinterpret_cast<HWND>(uintptr_t{0xC0});

  static intptr_t notify(unsigned msg, uintptr_t, intptr_t lParam, void* vParam) {
    auto* self = static_cast<Host*>(vParam);
    if (msg != HL_NOTIFY_MSG) return 0;
    auto* hdr = reinterpret_cast<HL_NMHDR*>(lParam);
    if (hdr->hwndFrom != self->hwnd) self->calls.push_back("wrong window");
    switch (hdr->code) {
      case HLN_LOAD_DATA: {
        auto* rec = reinterpret_cast<NMHL_LOAD_DATA*>(lParam);
        std::string uri = vxtest::utf8(rec->uri);
        self->calls.push_back("load " + uri);
        if (!self->rebuildOnImage.empty() && rec->dataType == HLRT_DATA_IMAGE) {
          std::string html = self->rebuildOnImage;
          element body = element::root_element(self->hwnd).find_first("body");
          if (body) body.set_html(html);
        }
        if (uri == "skin.css")
          HTMLayoutDataReady(self->hwnd, rec->uri, reinterpret_cast<const uint8_t*>(self->css.data()),
                             static_cast<unsigned>(self->css.size()));
        return uri.find("http://") == 0 ? LOAD_DISCARD : LOAD_OK;
      }
      case HLN_ATTACH_BEHAVIOR: {
        auto* rec = reinterpret_cast<NMHL_ATTACH_BEHAVIOR*>(lParam);
        self->calls.push_back(std::string("attach ") + rec->behaviorName);
        if (self->attach_known)
          if (htmlayout::event_handler* h = htmlayout::behavior::find(rec->behaviorName, rec->element)) {
            rec->elementProc = &htmlayout::event_handler::element_proc;
            rec->elementTag = h;
            rec->elementEvents = h->subscribed_to;
          }
        return 0;
      }
      case HLN_CREATE_CONTROL: {
        auto* rec = reinterpret_cast<NMHL_CREATE_CONTROL*>(lParam);
        self->calls.push_back("create " + vxtest::utf8(element(rec->helement).attribute("type")));
        if (rec->inHwndParent != self->hwnd) self->calls.push_back("wrong parent");
        rec->outControlHwnd = self->control;
        return 0;
      }
      case HLN_DESTROY_CONTROL: {
        auto* rec = reinterpret_cast<NMHL_DESTROY_CONTROL*>(lParam);
        self->calls.push_back(rec->inoutControlHwnd == self->control ? "destroy ours" : "destroy other");
        if (self->keep_control) rec->inoutControlHwnd = nullptr;
        return 0;
      }
      default: return 0;
    }
  }
};

class HostPage : public vxtest::Page {
 protected:
  void open(const std::string& html) {
    hwnd = vxtest::fakeWindow();
    host.hwnd = hwnd;
    HTMLayoutSetCallback(hwnd, &Host::notify, &host);
    load(html);
  }
  Host host;
};

// A behavior of the console's own, registered by name like the ready-made ones.
struct counting_behavior : htmlayout::behavior {
  counting_behavior() : behavior(HANDLE_MOUSE, "counting") {}
  bool handle_mouse(HELEMENT, MOUSE_PARAMS& p) override {
    if (p.cmd == MOUSE_UP) ++clicks;
    return false;
  }
  int clicks = 0;
};

// Behaviors live for the program, as the pages that use them may.
inline counting_behavior& counting_instance() {
  static counting_behavior b;
  b.clicks = 0;
  return b;
}

}  // namespace vxtest
