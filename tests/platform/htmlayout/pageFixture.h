// A page on a window handle of its own (no real window: the engine keys pages by the handle only), with
// a compact dump of the tree for table-driven checks.
#pragma once

#include "platform/htmlayout/htmlayout_behavior.hpp"
#include "platform/htmlayout/input.h"
#include "platform/htmlayout/journal.h"
#include "tests/support/testDriver.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace vxtest {

inline HWND fakeWindow() {
  // Each call gives a new value, the first being 0x5010, so a page never shares its key with one
  // from an earlier test.
  static uintptr_t next = 0x5000;
  return reinterpret_cast<HWND>(next += 0x10);
}

inline std::string utf8(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) {
    // One, two or three bytes by the size of the unit. For example 0x42F takes the middle branch
    // and gives 0xD0 0xAF.
    if (c < 0x80) out += static_cast<char>(c);
    else if (c < 0x800) out += static_cast<char>(0xC0 | (c >> 6)), out += static_cast<char>(0x80 | (c & 0x3F));
    else
      out += static_cast<char>(0xE0 | (c >> 12)), out += static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
          out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

// tag[attr=value,bare]{children}; text as "text" with blanks-only text left out.
inline std::string dump(const htmlayout::node_snapshot& n) {
  if (n.kept) return "kept";
  if (n.tag.empty()) {
    // Blank text gives an empty string, which the parent's loop skips, so indentation in the HTML
    // does not show in the expected trees.
    bool blank = true;
    for (char16_t c : n.text) blank = blank && (c == ' ' || c == '\n' || c == '\t' || c == '\r');
    return blank ? std::string() : "\"" + utf8(n.text) + "\"";
  }
  std::string out = n.tag;
  if (!n.attributes.empty()) {
    out += '[';
    for (size_t i = 0; i < n.attributes.size(); ++i) {
      if (i) out += ',';
      out += n.attributes[i].first;
      if (!n.attributes[i].second.empty()) out += "=" + utf8(n.attributes[i].second);
    }
    out += ']';
  }
  std::string kids;
  if (!n.text.empty()) kids = "\"" + utf8(n.text) + "\"";  // an input's value
  for (auto& k : n.children) {
    std::string d = dump(k);
    if (d.empty()) continue;
    if (!kids.empty()) kids += ' ';
    kids += d;
  }
  if (!kids.empty()) out += "{" + kids + "}";
  return out;
}

class Page : public ::testing::Test {
 protected:
  // Runs even after a failed ASSERT, so the page is gone before the members its callbacks may
  // point to are destroyed.
  void TearDown() override { close(); }

  // May be called again in one test: the same handle then gets the new page. A failed ASSERT here
  // leaves only this function, not the test.
  void load(const std::string& html) {
    if (!hwnd) hwnd = fakeWindow();
    ASSERT_TRUE(
        HTMLayoutLoadHtml(hwnd, reinterpret_cast<const uint8_t*>(html.data()), static_cast<unsigned>(html.size())));
    ui.set_window(hwnd);
  }
  void close() {
    if (!hwnd) return;
    bool handled = false;
    // No real window exists to send this message, so it is passed to the engine by hand.
    HTMLayoutProcND(hwnd, 0x0082 /* WM_NCDESTROY */, 0, 0, &handled);
    hwnd = nullptr;
  }
  std::string tree(const std::string& selector = "body") {
    htmlayout::dom::element e = ui.find(selector);
    // A readable marker makes the comparison fail with the selector in its output.
    if (!e) return "<missing " + selector + ">";
    htmlayout::node_snapshot root;
    htmlayout::document_snapshot(hwnd, root);
    return dumpOf(root, htmlayout::node_id(e));
  }
  // Searches depth first and dumps the node with this id. An empty string means not found, so the
  // search goes on to the next child.
  static std::string dumpOf(const htmlayout::node_snapshot& n, uint32_t id) {
    if (n.id == id) return dump(n);
    for (auto& k : n.children) {
      std::string s = dumpOf(k, id);
      if (!s.empty()) return s;
    }
    return std::string();
  }
  std::string rootTree() {
    htmlayout::node_snapshot root;
    if (!htmlayout::document_snapshot(hwnd, root)) return "<no page>";
    return dump(root);
  }

  // Null means no page is open; load and close both rely on this.
  HWND hwnd = nullptr;
  htmlayout::test::Driver ui;
};

}  // namespace vxtest
