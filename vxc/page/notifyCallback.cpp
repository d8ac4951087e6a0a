// The notification callback of the main window and of every dialog: the log view control, resource and
// page loading, links and behaviors.
#include "vxc/page/notifyCallback.h"

#include "common/consoleMessages.h"
#include "common/fileio.h"
#include "common/mm_file.h"
#include "common/textCompare.h"
#include "common/vxcLog.h"
#include "platform/htmlayout/htmlayout_behavior.hpp"
#include "platform/view/mirror.h"
#include "platform/win/msgbox.h"
#include "platform/win/utf.h"
#include "vxc/page/logWindow.h"
#include "vxc/page/skinFiles.h"

namespace {

constexpr const char* kSource = "win32";

void (*g_remoteControlLink)() = nullptr;

bool contains(const std::u16string& s, const char16_t* part) { return s.find(part) != std::u16string::npos; }

}  // namespace

void setRemoteControlLink(void (*open)()) { g_remoteControlLink = open; }

bool win_shellOpen(const std::u16string& uri) {
  const std::string text = vxutf::toUtf8(uri);
  if (text.rfind("http://", 0) == 0 || text.rfind("https://", 0) == 0) return vxview::BrowserMirror::openUrl(text);
  // A help page: "file://" + the documentation folder + the page; the mirror serves that folder itself.
  const std::u16string docs = std::u16string(u"file://") + std::u16string(fileio::folder(fileio::docs));
  if (wcsStartsWithNoCase(uri.c_str(), docs.c_str())) {
    std::u16string page = uri.substr(docs.size());
    for (char16_t& c : page)
      if (c == u'\\') c = u'/';
    if (vxview::BrowserMirror::openDocsPage(vxutf::toUtf8(page))) return true;
  }
  // A documentation page that the mirror fails to open also ends here and is logged as refused.
  vxcLog("Refused to open %s.", text.c_str());
  return false;
}

int loadResourceData(HWND, const char16_t* uri) {
  if (!uri || !*uri) return LOAD_DISCARD;
  const std::u16string text(uri);
  if (text.rfind(u"res:", 0) != 0) return LOAD_OK;
  // The program has no resources a page could name (icons and dialog templates are not pages); a name
  // that would not fit the platform's 260-unit buffer is refused.
  if (text.size() - 4 >= 260) {
    // The four units of "res:" are not counted: a name of 259 units passes, one of 260 is refused.
    vxcLogError(kSource, 420);
    return LOAD_DISCARD;
  }
  return LOAD_OK;
}

int mainOnLoadData(NMHL_LOAD_DATA* rec) {
  if (!rec || !rec->uri) return LOAD_OK;
  std::u16string uri(rec->uri);
  if (contains(uri, u"res:")) return loadResourceData(rec->hdr.hwndFrom, rec->uri);
  if (!uri.empty() && uri[0] == u'#')
    uri = std::u16string(u"file://") + std::u16string(fileio::folder(fileio::docs)) + u"config.html" + uri;
  // The page stays where it is: the load is discarded whether or not the link could be opened.
  if (contains(uri, u".htm") || contains(uri, u"http://") || contains(uri, u"https://")) {
    win_shellOpen(uri);
    return LOAD_DISCARD;
  }
  // Tested before the file lookup, which would otherwise seek the link in the skin folder and show
  // the "File not found" box.
  if (contains(uri, u"vxrc:")) {
    if (g_remoteControlLink) g_remoteControlLink();
    return LOAD_OK;
  }
  const std::u16string path = contains(uri, u".ttf") ? fileio::folder(fileio::docs) + u"fonts\\" + uri
                                                     : skinFilePath(uri.c_str());
  mm_file file;
  if (file.open(path.c_str())) {
    // Handed over before close(), while the view is still mapped, and under the requested uri
    // rather than the disk path, since the engine matches data to its request by uri.
    HTMLayoutDataReady(rec->hdr.hwndFrom, uri.c_str(), file.view, file.size);
    file.close();
  } else {
    vxwin::messageBox(vxapp::mainWindow(), uri, u"File not found", vxwin::MB_OK);
  }
  return LOAD_OK;
}

intptr_t mainNotifyCallback(unsigned msg, uintptr_t, intptr_t lParam, void*) {
  if (msg != HL_NOTIFY_MSG || !lParam) return 0;
  // Each notification structure begins with this header, so its code tells which full type lParam
  // may be cast to.
  auto* hdr = reinterpret_cast<HL_NMHDR*>(lParam);
  switch (hdr->code) {
    case HLN_CREATE_CONTROL: return logview_attach(reinterpret_cast<NMHL_CREATE_CONTROL*>(lParam));
    case HLN_LOAD_DATA: return mainOnLoadData(reinterpret_cast<NMHL_LOAD_DATA*>(lParam));
    case HLN_DESTROY_CONTROL: return logview_detach(reinterpret_cast<NMHL_DESTROY_CONTROL*>(lParam));
    case HLN_ATTACH_BEHAVIOR: {
      auto* rec = reinterpret_cast<NMHL_ATTACH_BEHAVIOR*>(lParam);
      // The procedure is one static function for all behaviors; the tag carries the handler it is
      // to serve. When no behavior has the name, the record stays as it came and the element gets
      // none.
      if (htmlayout::event_handler* h = htmlayout::behavior::find(rec->behaviorName, rec->element)) {
        rec->elementProc = &htmlayout::event_handler::element_proc;
        rec->elementTag = h;
        rec->elementEvents = h->subscribed_to;
      }
      return 0;
    }
    default: return 0;
  }
}
