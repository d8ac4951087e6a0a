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
  // The node as the mirror kept it aside when it left its page, back in its place (no content here).
  bool kept = false;
};

enum class patch_kind {
  children_replaced,  // node's children are now `children` (set_html, set_text, load)
  inserted,           // `children[0]` inserted into node at `index`
  removed,            // node left its page (detached or deleted); `keep`: it is held and may come back
  dropped,            // a node removed with `keep` will not come back as it was: the mirror forgets it
  attribute,          // attribute `name` of node set to `value`
  attribute_removed,  // attribute `name` of node removed
  style,              // style property `name` set to `value` ("" clears it)
  state,              // node's state bits are now `states`
  value,              // an input's value is now `value` (also a value the engine refused and put back)
  scroll_into_view,   // node should be scrolled into view
  selection,          // an input's caret or selected range is now `index` to `states` (focus on it)
  document_loaded     // the whole page was replaced; `children[0]` is the new root
};

// A node of a page read where it stands, for writing it out without copying it first. Valid until the page
// changes.
class node_view {
 public:
  explicit node_view(const void* node, bool refs = false) : node_(node), refs_(refs) {}
  uint32_t id() const;
  bool is_text() const;
  const std::string& tag() const;  // lower case; "" for a text node
  const std::vector<std::pair<std::string, std::u16string>>& attributes() const;
  const std::vector<std::pair<std::string, std::u16string>>& styles() const;
  const std::u16string& text() const;  // text node: its text; input: its value
  uint32_t states() const;
  size_t child_count() const;
  node_view child(size_t i) const;
  // The node is one the mirror kept aside when it left the page (a removal with `keep`), back unchanged:
  // it is written as a reference to what the mirror kept, without its content. Never in a whole page.
  bool kept() const;

 private:
  const void* node_;
  bool refs_;
};

struct patch {
  patch_kind kind{};
  uint32_t node = 0;
  uint32_t index = 0;
  std::string name;
  std::u16string value;
  uint32_t states = 0;
  std::vector<node_snapshot> children;
  bool keep = false;   // removed: the node is held out of the page; the mirror keeps what it has of it
  uint32_t child = 0;  // inserted: the node inserted, read when the journal is taken
  // children_replaced and inserted from journal_take_views: the node's children as they are in the page now, instead of
  // `children`. The journal records no copy of a replaced content: it is read when the journal is taken.
  std::vector<node_view> views;
};

// Takes the patches of a window's page since the last call. Empty when nothing changed or no page. A node whose
// content was replaced, and a node inserted, carries its content as it is now; a later insertion into that
// content, a later replacement inside it, or the removal of a node that is in it now, is then part of it and
// not repeated.
// A node removed from the page and still held when the journal is taken goes with `keep`: whoever replays the
// patches keeps its copy aside. When it comes back into the page unchanged, it is written `kept` (a reference
// to that copy); when it comes back changed, or is freed, or its copy is no longer there for every reader
// (journal_forget_kept), a `dropped` patch tells to forget the copy, and it is written whole when it comes back.
std::vector<patch> journal_take(HWND hwnd);
// The same patches, with the replaced contents as views of the page (`views`) rather than copies: for a caller
// that writes them out before the page changes again (the mirror's flush).
std::vector<patch> journal_take_views(HWND hwnd);
// Whoever shows the pages (the mirror) is told here when a page asks for its changes to be shown at once
// (HTMLayoutUpdateElementEx with REDRAW_NOW): it takes the journal then, in the middle of the handler.
void set_redraw_now_handler(void (*handler)(HWND hwnd));
void redraw_now(HWND hwnd);
// Whether a window's page has patches waiting.
bool journal_pending(HWND hwnd);
// Every node kept aside is dropped by the next batch: the whole page was written for a new reader, which has
// none of them.
void journal_forget_kept();
// The whole page of a window; false when the window has none.
bool document_snapshot(HWND hwnd, node_snapshot& root);
// The whole page of a window read in place, valid until the page changes; false when the window has none.
bool document_view(HWND hwnd, node_view& root);
// The windows that have a page, in creation order.
std::vector<HWND> document_windows();

}  // namespace htmlayout

#endif
