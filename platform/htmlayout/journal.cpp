// Reading the journal and whole pages for the mirror.
#include "platform/htmlayout/engine.h"

namespace htmlayout {

std::vector<patch> journal_take(HWND hwnd) {
  hl_document* doc = engine::document_of(hwnd);
  if (!doc) return {};
  std::vector<patch> out = std::move(doc->journal);
  doc->journal.clear();
  return out;
}

bool journal_pending(HWND hwnd) {
  hl_document* doc = engine::document_of(hwnd);
  return doc && !doc->journal.empty();
}

bool document_snapshot(HWND hwnd, node_snapshot& root) {
  hl_document* doc = engine::document_of(hwnd);
  if (!doc || !doc->root) return false;
  root = engine::snapshot(doc->root);
  return true;
}

std::vector<HWND> document_windows() {
  std::vector<HWND> out;
  for (hl_document* d : engine::documents()) out.push_back(d->hwnd);
  return out;
}

}  // namespace htmlayout
