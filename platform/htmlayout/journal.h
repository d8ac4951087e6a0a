// The change journal: what changed in a window's page since the last flush, as patches against engine
// node ids. The browser mirror takes one batch after each dispatch and replays it on its copy of the page;
// on reconnect it asks for the whole tree instead.
#ifndef VX_HTMLAYOUT_JOURNAL_H
#define VX_HTMLAYOUT_JOURNAL_H

#include "platform/htmlayout/htmlayout.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace htmlayout {

// One node of a page as the mirror builds it. Text nodes have an empty tag. Ids are unique for the life
// of the process and never reused.
struct node_snapshot {
  uint32_t id = 0;
  std::string tag;                                                 // lower case; "" for a text node
  std::vector<std::pair<std::string, std::u16string>> attributes;  // in document order
  std::vector<std::pair<std::string, std::u16string>> styles;      // set through the style calls
  std::u16string text;                                             // text node: its text; input: its value
  uint32_t states = 0;
  std::vector<node_snapshot> children;
};

enum class patch_kind {
  children_replaced,  // node's children are now `children` (set_html, set_text, load)
  inserted,           // `children[0]` inserted into node at `index`
  removed,            // node left its page (detached or deleted)
  attribute,          // attribute `name` of node set to `value`
  attribute_removed,  // attribute `name` of node removed
  style,              // style property `name` set to `value` ("" clears it)
  state,              // node's state bits are now `states`
  value,              // an input's value is now `value` (also a value the engine refused and put back)
  scroll_into_view,   // node should be scrolled into view
  selection,          // an input's caret or selected range is now `index` to `states` (focus on it)
  document_loaded     // the whole page was replaced; `children[0]` is the new root
};

struct patch {
  patch_kind kind{};
  uint32_t node = 0;
  uint32_t index = 0;
  std::string name;
  std::u16string value;
  uint32_t states = 0;
  std::vector<node_snapshot> children;
};

// Takes the patches of a window's page since the last call. Empty when nothing changed or no page.
std::vector<patch> journal_take(HWND hwnd);
// Whether a window's page has patches waiting.
bool journal_pending(HWND hwnd);
// The whole page of a window; false when the window has none.
bool document_snapshot(HWND hwnd, node_snapshot& root);
// The windows that have a page, in creation order.
std::vector<HWND> document_windows();

}  // namespace htmlayout

#endif
