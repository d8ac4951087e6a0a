// Any bytes as a page: the parser must give some tree, and the page must read back, take markup and
// selectors, and free everything when its window goes. The same bytes as a style sheet: the rules and
// media queries it holds must attach behaviors (or nothing) without harm.
#include "platform/htmlayout/htmlayout_dom.hpp"
#include "platform/htmlayout/input.h"
#include "platform/htmlayout/journal.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  HWND page = reinterpret_cast<HWND>(uintptr_t{0xF0});
  size_t before = htmlayout::debug_live_nodes();
  if (!HTMLayoutLoadHtml(page, data, static_cast<unsigned>(size))) __builtin_trap();
  {
    htmlayout::dom::element root = htmlayout::dom::element::root_element(page);
    if (!root) __builtin_trap();
    std::string html = root.get_html(true);
    root.utf8_text();
    // The same bytes as a fragment inside the page, and the first line as a selector.
    if (htmlayout::dom::element body = root.find_first("body")) body.set_html(data, size, SIH_APPEND_AFTER_LAST);
    std::string selector(reinterpret_cast<const char*>(data), size);
    selector = selector.substr(0, selector.find('\n')).substr(0, 200);
    struct count : htmlayout::dom::callback {
      bool on_element(HELEMENT) override { return false; }
    } c;
    root.find_all(&c, "%s", selector.c_str());
    htmlayout::node_snapshot snap;
    if (!htmlayout::document_snapshot(page, snap)) __builtin_trap();
    htmlayout::journal_take(page);
  }
  bool handled = false;
  HTMLayoutProcND(page, 0x0082, 0, 0, &handled);
  if (htmlayout::debug_live_nodes() != before) __builtin_trap();  // a page leaves nothing behind

  std::string styled = "<html><head><style>" + std::string(reinterpret_cast<const char*>(data), size) +
                       "</style></head><body><div id=c class=c title=t><p>x</p></div></body></html>";
  if (!HTMLayoutLoadHtml(page, reinterpret_cast<const uint8_t*>(styled.data()), static_cast<unsigned>(styled.size())))
    __builtin_trap();
  HTMLayoutProcND(page, 0x0082, 0, 0, &handled);
  if (htmlayout::debug_live_nodes() != before) __builtin_trap();
  return 0;
}
