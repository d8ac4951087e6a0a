// The keys that move the current item of a list widget or a grid, as a desktop list box answers them: the
// arrows one item, Home and End to the ends, PageUp and PageDown by the items one view shows. Disabled items
// are passed over. The item made current is scrolled into view.
#include "platform/htmlayout/engine.h"

namespace htmlayout::engine {
namespace {

// The items a page holds, from the heights the browser measured before the key (the list's visible part and
// one item); ten when it measured none, as the console's lists show about that many.
size_t items_per_view(const hl_node* list, const std::vector<hl_node*>& items, size_t cur) {
  const long view = list->location.bottom - list->location.top;
  const hl_node* item = cur < items.size() ? items[cur] : (items.empty() ? nullptr : items.front());
  const long one = item ? item->location.bottom - item->location.top : 0;
  if (view <= 0 || one <= 0) return 10;
  return std::max<size_t>(1, static_cast<size_t>(view / one));
}

}  // namespace

size_t list_key_target(const std::vector<hl_node*>& items, size_t cur, unsigned key, const hl_node* list) {
  const size_t count = items.size();
  if (!count) return count;
  const bool none = cur >= count;
  const size_t page = items_per_view(list, items, cur) > 1 ? items_per_view(list, items, cur) - 1 : 1;
  size_t next = 0;
  bool forward = true;
  switch (key) {
    case 38: next = none ? 0 : (cur > 0 ? cur - 1 : 0), forward = false; break;        // up
    case 40: next = none ? 0 : std::min(cur + 1, count - 1); break;                    // down
    case 33: next = none ? 0 : (cur > page ? cur - page : 0), forward = false; break;  // page up
    case 34: next = none ? 0 : std::min(cur + page, count - 1); break;                 // page down
    case 36: next = 0; break;                                                          // home
    case 35: next = count - 1, forward = false; break;                                 // end
    default: return count;
  }
  // A disabled item is passed over in the key's direction; at the end of the list, the other way (an index
  // below zero wraps past the end and ends the loop).
  for (size_t i = next; i < count; forward ? ++i : --i) {
    if (!is_disabled(items[i])) return i;
  }
  for (size_t i = next; i < count; forward ? --i : ++i) {
    if (!is_disabled(items[i])) return i;
  }
  return none ? count : cur;
}

bool is_list_key(unsigned key) { return key == 33 || key == 34 || key == 35 || key == 36 || key == 38 || key == 40; }

void scroll_item_into_view(hl_node* item) {
  if (item && document_of(item)) HTMLayoutScrollToView(handle(item), 0);
}

}  // namespace htmlayout::engine
