// Reading the journal and whole pages for the mirror.
#include "platform/htmlayout/engine.h"

namespace htmlayout {

namespace {

using engine::is_within;

const hl_node* of(const void* p) { return static_cast<const hl_node*>(p); }

bool strictly_within(const hl_node* n, const hl_node* top) { return n != top && is_within(n, top); }

// What the last batch wrote as kept nodes is in the page again like any other node.
void settle_returned(hl_document* d) {
  for (uint32_t id : d->returning)
    if (hl_node* n = engine::by_id(id); n && n->aside == 3) n->aside = 0;
  d->returning.clear();
}

// The nodes kept aside: one back in this page unchanged is written as the kept one; one changed, gone or
// in another page is dropped, first in the batch (a content that brings it back has it whole).
void settle_kept(hl_document* d, std::vector<patch>& out) {
  for (auto it = d->aside.begin(); it != d->aside.end();) {
    hl_node* n = engine::by_id(*it);
    if (n && n->aside == 1 && !n->changed_outside && !n->passive) {
      hl_document* in_page = engine::document_of(n);
      if (!in_page) {
        ++it;
        continue;
      }
      if (in_page == d) {
        n->aside = 3;
        d->returning.push_back(n->id);
        it = d->aside.erase(it);
        continue;
      }
    }
    if (n) n->aside = 0;
    patch p;
    p.kind = patch_kind::dropped;
    p.node = *it;
    out.push_back(std::move(p));
    it = d->aside.erase(it);
  }
}

// A kept node coming back is written as a reference to what the mirror holds aside, without its content: a
// change made inside it since it came back is not in what is read, and goes on its own.
bool through_kept(const hl_node* n, const hl_node* top) {
  for (const hl_node* m = n; m; m = m->parent) {
    if (m->aside == 3) return true;
    if (m == top) break;
  }
  return false;
}

// One batch of a page's journal as it is written out.
//
// A replaced content is recorded without its nodes: here it is read from the page as it is now. What happened
// in that content since it was recorded is in what is read, so the patches that would do it again go: an
// insertion into it and a replacement inside it. A node removed from elsewhere that stands in the content now
// (it was moved there) is removed before the content is written, which brings it in again. A content whose
// node has left the page goes too (its removal is in the journal).
//
// A node removed and still held out of every page goes with `keep`; see journal_take for what follows.
class journal_batch {
 public:
  journal_batch(hl_document* d, bool views) : d_(d), views_(views) {}

  std::vector<patch> take() {
    settle_returned(d_);
    std::vector<patch> in = std::move(d_->journal);
    d_->journal.clear();
    out_.reserve(in.size());
    settle_kept(d_, out_);
    for (patch& p : in) add(p);
    return std::move(out_);
  }

 private:
  void add(patch& p) {
    switch (p.kind) {
      case patch_kind::children_replaced:
        if (!replaced(p)) return;
        break;
      case patch_kind::inserted:
        if (!inserted(p)) return;
        break;
      case patch_kind::removed:
        if (!removed(p)) return;
        break;
      default: break;
    }
    out_.push_back(std::move(p));
  }

  // A content replaced: read as it is now, unless a content read already holds it. False when it goes.
  bool replaced(patch& p) {
    const hl_node* n = here(p.node);
    if (!n || reader(n, false)) return false;
    read_.emplace_back(n, out_.size());
    if (views_) {
      p.views.reserve(n->children.size());
      for (const hl_node* k : n->children) p.views.emplace_back(k, true);
    } else {
      p.children.resize(n->children.size());
      for (size_t i = 0; i < n->children.size(); ++i) engine::snapshot_into(n->children[i], p.children[i], true);
    }
    return true;
  }

  // A node inserted: read as it is now, unless a content read already holds the place. False when it goes.
  bool inserted(patch& p) {
    const hl_node* n = here(p.node);
    if (n && reader(n, false)) return false;
    const hl_node* child = engine::by_id(p.child);
    if (!child) return false;  // gone since; its removal follows
    if (engine::document_of(child) == d_) read_.emplace_back(child, out_.size());
    if (views_) {
      p.views.emplace_back(child, true);
    } else {
      p.children.resize(1);
      engine::snapshot_into(child, p.children[0], true);
    }
    return true;
  }

  // A node removed that stands in a content read now goes before that content (false: it is placed here);
  // any other is kept aside when it is still held.
  bool removed(patch& p) {
    const hl_node* n = here(p.node);
    const auto* r = n ? reader(n, true) : nullptr;
    if (!r) {
      keep_aside(p);
      return true;
    }
    const size_t at = r->second;
    out_.insert(out_.begin() + static_cast<std::ptrdiff_t>(at), std::move(p));
    for (auto& later : read_)
      if (later.second >= at) ++later.second;
    return false;
  }

  void keep_aside(patch& p) {
    hl_node* n = engine::by_id(p.node);
    if (!n || n->parent || n->owner || n->passive || n->changed_outside) return;
    p.keep = true;
    if (n->aside == 1 && std::find(d_->aside.begin(), d_->aside.end(), n->id) != d_->aside.end()) return;
    n->aside = 1;
    d_->aside.push_back(n->id);
  }

  // The content read in this batch that holds `n` (strictly: below its node), with its place in `out_`.
  std::pair<const hl_node*, size_t>* reader(const hl_node* n, bool strictly) {
    for (auto& r : read_)
      if ((strictly ? strictly_within(n, r.first) : is_within(n, r.first)) && !through_kept(n, r.first)) return &r;
    return nullptr;
  }

  // The node, when it is in this page.
  const hl_node* here(uint32_t id) const {
    const hl_node* n = engine::by_id(id);
    return n && engine::document_of(n) == d_ ? n : nullptr;
  }

  hl_document* d_;
  bool views_;
  std::vector<patch> out_;
  // The nodes whose content goes out whole in this batch, with the place of that patch in `out_`.
  std::vector<std::pair<const hl_node*, size_t>> read_;
};

std::vector<patch> take(HWND hwnd, bool views) {
  hl_document* d = engine::document_of(hwnd);
  if (!d) return {};
  return journal_batch(d, views).take();
}

}  // namespace

uint32_t node_view::id() const { return of(node_)->id; }
bool node_view::is_text() const { return of(node_)->is_text; }
const std::string& node_view::tag() const { return of(node_)->tag; }
const std::vector<std::pair<std::string, std::u16string>>& node_view::attributes() const { return of(node_)->attrs; }
const std::vector<std::pair<std::string, std::u16string>>& node_view::styles() const { return of(node_)->styles; }
const std::u16string& node_view::text() const { return of(node_)->text; }
uint32_t node_view::states() const { return of(node_)->states; }
size_t node_view::child_count() const { return of(node_)->children.size(); }
node_view node_view::child(size_t i) const { return node_view(of(node_)->children[i], refs_); }
bool node_view::kept() const { return refs_ && of(node_)->aside == 3; }

std::vector<patch> journal_take(HWND hwnd) { return take(hwnd, false); }

std::vector<patch> journal_take_views(HWND hwnd) { return take(hwnd, true); }

namespace {
void (*redraw_handler)(HWND) = nullptr;
}  // namespace

void set_redraw_now_handler(void (*handler)(HWND hwnd)) { redraw_handler = handler; }

void redraw_now(HWND hwnd) {
  if (redraw_handler && journal_pending(hwnd)) redraw_handler(hwnd);
}

bool journal_pending(HWND hwnd) {
  hl_document* doc = engine::document_of(hwnd);
  if (!doc) return false;
  if (!doc->journal.empty()) return true;
  // A node kept aside that was freed or changed is dropped by a batch of its own.
  for (uint32_t id : doc->aside) {
    const hl_node* n = engine::by_id(id);
    if (!n || n->changed_outside || n->passive || engine::document_of(n)) return true;
  }
  return false;
}

void journal_forget_kept() {
  for (hl_document* d : engine::documents())
    for (uint32_t id : d->aside)
      if (hl_node* n = engine::by_id(id)) n->changed_outside = true;
}

bool document_snapshot(HWND hwnd, node_snapshot& root) {
  hl_document* doc = engine::document_of(hwnd);
  if (!doc || !doc->root) return false;
  root = engine::snapshot(doc->root);
  return true;
}

bool document_view(HWND hwnd, node_view& root) {
  hl_document* doc = engine::document_of(hwnd);
  if (!doc || !doc->root) return false;
  root = node_view(doc->root);
  return true;
}

std::vector<HWND> document_windows() {
  std::vector<HWND> out;
  for (hl_document* d : engine::documents()) out.push_back(d->hwnd);
  return out;
}

}  // namespace htmlayout
