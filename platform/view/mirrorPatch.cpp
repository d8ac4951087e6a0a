/*
 * Builds batches of page operations as JSON text by appending to a single string. op() starts each
 * operation, writing the comma before it and counting it, and the members follow with a leading
 * comma each. Operations that carry nodes are opened by a begin call and finished by endOp(); in
 * between, nodes_ keeps one state byte per open node, which tells what array must be closed before
 * the next part. needComma_ serves both the list of operations and the child list being written.
 * take() closes the batch and starts the next one under the following number.
 */
#include "platform/view/mirrorPatch.h"

#include "platform/win/utf.h"

#include <cstdio>

namespace vxview {

namespace {

void appendUnit(std::string& out, unsigned unit) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kHex[(unit >> shift) & 0xf]);
}

// Expects c below 0x80. Quotes, backslashes and control characters cannot stand raw in a JSON
// string; 0x7f could, but is escaped along with them.
void appendEscapedAscii(std::string& out, unsigned c) {
  switch (c) {
    case '"': out += "\\\""; return;
    case '\\': out += "\\\\"; return;
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    default: break;
  }
  if (c < 0x20 || c == 0x7f) {
    appendUnit(out, c);
  } else {
    out.push_back(static_cast<char>(c));
  }
}

// Everything past ASCII goes as \u escapes: the stream stays ASCII, which the browser decodes many times
// faster than text with a few letters of other scripts in it (a megabyte and a half of a thousand terminals'
// rows: some 8 ms against some 25), and its strings stay one byte a character. The Cyrillic of the rows makes
// the stream some 6 % longer. U+2028 and U+2029, valid in JSON, are never taken for line ends this way.
void appendCodePoint(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    appendEscapedAscii(out, cp);
  } else if (cp < 0x10000) {
    appendUnit(out, cp);
  } else {
    const unsigned v = static_cast<unsigned>(cp) - 0x10000;
    appendUnit(out, 0xd800 + (v >> 10));
    appendUnit(out, 0xdc00 + (v & 0x3ff));
  }
}

}  // namespace

void appendJsonString(std::string& out, std::u16string_view s) {
  out.push_back('"');
  // The decoder moves i past what it consumed, which is why the loop has no step of its own.
  for (size_t i = 0; i < s.size();) appendCodePoint(out, vxutf::nextFromUtf16(s, i));
  out.push_back('"');
}

void appendJsonString(std::string& out, std::string_view s) {
  out.push_back('"');
  for (size_t i = 0; i < s.size();) appendCodePoint(out, vxutf::nextFromUtf8(s, i));
  out.push_back('"');
}

// The opening stays unfinished until take() adds the closing brackets.
PatchWriter::PatchWriter(uint64_t seq) : seq_(seq) { out_ = "{\"seq\":" + std::to_string(seq_) + ",\"ops\":["; }

// Writes the comma owed by the previous operation and notes that the next one will owe one.
void PatchWriter::separate() {
  if (needComma_) out_.push_back(',');
  needComma_ = true;
}

// The leading comma relies on a member already being there; op() and beginNode() see to that by
// writing the first one themselves. The name is copied without escaping, so it has to be plain
// text free of quotes and backslashes.
void PatchWriter::key(std::string_view name) {
  out_.push_back(',');
  out_.push_back('"');
  out_ += name;
  out_ += "\":";
}

void PatchWriter::number(std::string_view name, uint64_t v) {
  key(name);
  out_ += std::to_string(v);
}

// Kept apart from number() because a -1 passed as uint64_t would go out as 18446744073709551615.
void PatchWriter::signedNumber(std::string_view name, int64_t v) {
  key(name);
  out_ += std::to_string(v);
}

// Leaves the object open: the calling method adds its members and the closing brace, or leaves the
// brace to endOp().
void PatchWriter::op(std::string_view name) {
  separate();
  ++ops_;
  out_ += "{\"op\":\"";
  out_ += name;
  out_ += '"';
}

void PatchWriter::windowShown(const WindowInfo& info) {
  op("win");
  number("win", info.win);
  number("owner", info.owner);
  key("title");
  appendJsonString(out_, info.title);
  key("cls");
  appendJsonString(out_, std::string_view(info.className));
  signedNumber("x", info.x);
  signedNumber("y", info.y);
  signedNumber("w", info.w);
  signedNumber("h", info.h);
  out_ += info.visible ? ",\"visible\":true" : ",\"visible\":false";
  out_ += info.enabled ? ",\"enabled\":true" : ",\"enabled\":false";
  out_ += info.modal ? ",\"modal\":true" : ",\"modal\":false";
  signedNumber("z", info.z);
  // Top-level windows carry neither member, so the page has to take an absent "child" as false.
  if (info.child) {
    out_ += ",\"child\":true";
    number("el", info.element);
  }
  // The font size goes out only along with texts; without them both members are left out.
  if (!info.texts.empty()) {
    key("texts");
    out_.push_back('[');
    bool first = true;
    for (const auto& t : info.texts) {
      if (!first) out_.push_back(',');
      first = false;
      out_ += "{\"t\":";
      appendJsonString(out_, t.text);
      out_ += ",\"x\":" + std::to_string(t.x) + ",\"y\":" + std::to_string(t.y) + ",\"w\":" + std::to_string(t.w) +
              ",\"h\":" + std::to_string(t.h);
      if (t.centred) out_ += ",\"c\":true";
      out_.push_back('}');
    }
    out_.push_back(']');
    signedNumber("pt", info.fontPoints);
  }
  out_.push_back('}');
}

void PatchWriter::windowGone(uint64_t win) {
  op("winGone");
  number("win", win);
  out_.push_back('}');
}

void PatchWriter::boxShown(const MessageBoxInfo& box) {
  op("box");
  number("box", box.box);
  number("owner", box.owner);
  key("text");
  appendJsonString(out_, box.text);
  key("caption");
  appendJsonString(out_, box.caption);
  signedNumber("icon", box.icon);
  signedNumber("def", box.defaultAnswer);
  signedNumber("dismiss", box.dismissAnswer);
  key("buttons");
  out_.push_back('[');
  // Inner lists keep their own comma flag, since needComma_ already holds the comma owed to the
  // next operation.
  bool first = true;
  for (const auto& b : box.buttons) {
    if (!first) out_.push_back(',');
    first = false;
    out_ += "{\"id\":" + std::to_string(b.id) + ",\"label\":";
    appendJsonString(out_, b.label);
    out_.push_back('}');
  }
  out_ += "]}";
}

void PatchWriter::boxGone(uint64_t box) {
  op("boxGone");
  number("box", box);
  out_.push_back('}');
}

void PatchWriter::paint(uint64_t win, uint64_t element, int charWidth, int lineHeight,
                        const std::vector<PaintRun>& runs, const PaintAhead& ahead) {
  op("paint");
  number("win", win);
  number("el", element);
  signedNumber("cw", charWidth);
  signedNumber("lh", lineHeight);
  key("runs");
  paintRuns(runs);
  // What a turn of the wheel would show, where it would move the view, and the end a control shows: the page
  // shows it at once.
  if (!ahead.up.empty()) {
    key("up");
    paintRuns(ahead.up);
  }
  if (!ahead.down.empty()) {
    key("down");
    paintRuns(ahead.down);
  }
  // The end is sent only when there is something to show for it. If it equals the view one turn
  // down, "endIsDown" refers the page to the runs already written under "down" instead of
  // repeating them.
  if (ahead.endBy && (ahead.endIsDown ? !ahead.down.empty() : !ahead.end.empty())) {
    number("endBy", ahead.endBy);
    if (ahead.endIsDown) {
      key("endIsDown");
      out_ += "true";
    } else {
      key("end");
      paintRuns(ahead.end);
    }
  }
  out_.push_back('}');
}

void PatchWriter::paintRuns(const std::vector<PaintRun>& runs) {
  out_.push_back('[');
  bool first = true;
  // One buffer serves every colour of the call, so each result of css() has to be appended before
  // css() runs again. The longest text is nine characters and a NUL.
  char colour[16];
  for (const auto& run : runs) {
    if (!first) out_.push_back(',');
    first = false;
    // Colours go out as CSS hex; the device context keeps them as 0x00BBGGRR.
    auto css = [&](uint32_t c) {
      // The lowest byte is red, so 0x00112233 becomes "#332211".
      std::snprintf(colour, sizeof colour, "\"#%02x%02x%02x\"", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
      return colour;
    };
    out_ += "{\"x\":" + std::to_string(run.x) + ",\"y\":" + std::to_string(run.y);
    // Only a fill carries a size; a text run carries its position, colours and characters, with
    // "bg" present only when its background is painted.
    if (run.kind == PaintRun::fill) {
      out_ += ",\"w\":" + std::to_string(run.w) + ",\"h\":" + std::to_string(run.h) + ",\"fill\":";
      out_ += css(run.color);
    } else {
      out_ += ",\"fg\":";
      out_ += css(run.color);
      if (run.opaque) {
        out_ += ",\"bg\":";
        out_ += css(run.background);
      }
      out_ += ",\"t\":";
      appendJsonString(out_, run.chars);
    }
    out_.push_back('}');
  }
  out_.push_back(']');
}

void PatchWriter::fileDialog(const FileDialogView& dialog) {
  op("file");
  number("box", dialog.box);
  out_ += dialog.save ? ",\"save\":true" : ",\"save\":false";
  key("title");
  appendJsonString(out_, dialog.title);
  key("dir");
  appendJsonString(out_, dialog.folder);
  key("name");
  appendJsonString(out_, dialog.fileName);
  signedNumber("filter", dialog.filterIndex);
  key("filters");
  out_.push_back('[');
  for (size_t i = 0; i < dialog.filters.size(); ++i) {
    if (i) out_.push_back(',');
    appendJsonString(out_, dialog.filters[i]);
  }
  out_ += "],\"entries\":[";
  for (size_t i = 0; i < dialog.entries.size(); ++i) {
    if (i) out_.push_back(',');
    out_ += "{\"n\":";
    appendJsonString(out_, dialog.entries[i].name);
    // Folders alone carry "d"; for a file the member is absent.
    out_ += dialog.entries[i].folder ? ",\"d\":true}" : "}";
  }
  out_ += "]}";
}

void PatchWriter::fileError(uint64_t box, std::u16string_view text) {
  op("fileError");
  number("box", box);
  key("text");
  appendJsonString(out_, text);
  out_.push_back('}');
}

void PatchWriter::style(uint64_t id, std::string_view name, std::u16string_view value) {
  op("style");
  number("id", id);
  key("name");
  appendJsonString(out_, name);
  key("value");
  appendJsonString(out_, value);
  out_.push_back('}');
}

void PatchWriter::scrollTo(uint64_t id) {
  op("scrollTo");
  number("id", id);
  out_.push_back('}');
}

void PatchWriter::selection(uint64_t id, uint32_t start, uint32_t end) {
  op("select");
  number("id", id);
  number("start", start);
  number("end", end);
  out_.push_back('}');
}

void PatchWriter::openUrl(std::string_view url) {
  op("open");
  key("url");
  appendJsonString(out_, url);
  out_.push_back('}');
}

void PatchWriter::clipboard(std::u16string_view text) {
  op("clip");
  key("t");
  appendJsonString(out_, text);
  out_.push_back('}');
}

void PatchWriter::ack(uint64_t page, uint64_t n) {
  op("ack");
  number("page", page);
  number("n", n);
  out_.push_back('}');
}

void PatchWriter::full() {
  op("full");
  out_.push_back('}');
}

void PatchWriter::more() {
  op("more");
  out_.push_back('}');
}

void PatchWriter::attr(uint64_t id, std::string_view name, std::u16string_view value) {
  op("attr");
  number("id", id);
  key("name");
  appendJsonString(out_, name);
  key("value");
  appendJsonString(out_, value);
  out_.push_back('}');
}

void PatchWriter::attrRemoved(uint64_t id, std::string_view name) {
  op("attr");
  number("id", id);
  key("name");
  appendJsonString(out_, name);
  // A null value tells the page to remove the attribute, which an empty string would not.
  out_ += ",\"value\":null}";
}

void PatchWriter::state(uint64_t id, uint32_t bits) {
  op("state");
  number("id", id);
  number("s", bits);
  out_.push_back('}');
}

void PatchWriter::text(uint64_t id, std::u16string_view text) {
  op("text");
  number("id", id);
  key("t");
  appendJsonString(out_, text);
  out_.push_back('}');
}

void PatchWriter::value(uint64_t id, std::u16string_view value) {
  op("value");
  number("id", id);
  key("v");
  appendJsonString(out_, value);
  out_.push_back('}');
}

void PatchWriter::remove(uint64_t id, bool keep) {
  op("remove");
  number("id", id);
  // Written only when set, so a plain removal stays short.
  if (keep) out_ += ",\"keep\":1";
  out_.push_back('}');
}

void PatchWriter::drop(uint64_t id) {
  op("drop");
  number("id", id);
  out_.push_back('}');
}

void PatchWriter::cursor(uint64_t id, std::string_view cursor) {
  op("cursor");
  number("id", id);
  key("cursor");
  appendJsonString(out_, cursor);
  out_.push_back('}');
}

// Ends right after "node":, so exactly one top-level node has to follow before endOp(); a second
// would be written without a comma.
void PatchWriter::beginPage(uint64_t win) {
  op("page");
  number("win", win);
  key("node");
  inTreeOp_ = true;
  childrenOp_ = false;
}

void PatchWriter::beginInsert(uint64_t parent, int index) {
  op("insert");
  number("parent", parent);
  signedNumber("index", index);
  key("node");
  inTreeOp_ = true;
  childrenOp_ = false;
}

void PatchWriter::beginChildren(uint64_t id) { beginChildList("kids", id); }

void PatchWriter::beginAppend(uint64_t id) { beginChildList("append", id); }

// The nodes that follow are elements of "k", so any number may come, even none.
void PatchWriter::beginChildList(std::string_view name, uint64_t id) {
  op(name);
  number("id", id);
  key("k");
  out_.push_back('[');
  inTreeOp_ = true;
  childrenOp_ = true;
  // op() has just set the flag for the next operation; it is cleared so that the first node gets
  // no comma.
  needComma_ = false;
}

// Closes whatever nodes are still open, then the child list if there is one, then the operation
// itself.
void PatchWriter::endOp() {
  while (!nodes_.empty()) endNode();
  if (childrenOp_) out_.push_back(']');
  out_.push_back('}');
  inTreeOp_ = false;
  childrenOp_ = false;
  // An empty child list leaves the flag false, and the next operation would then lack its comma.
  needComma_ = true;
}

// Called before each child. The first call ends an open attribute or style list and opens "k";
// later calls find state 2 and change nothing, so needComma_ keeps track of the siblings.
void PatchWriter::closeAttrs() {
  if (nodes_.empty()) return;
  uint8_t& st = nodes_.back();
  if (st == 1 || st == 4) out_.push_back(']');
  if (st != 2) {
    out_ += ",\"k\":[";
    st = 2;
    needComma_ = false;
  }
}

// A nested node first moves its parent on to writing children. At the top level a comma is needed
// only within a child list, as "node" takes a single value.
void PatchWriter::beginNode(uint64_t id, std::string_view tag) {
  if (!nodes_.empty()) {
    closeAttrs();
    if (needComma_) out_.push_back(',');
  } else if (childrenOp_ && needComma_) {
    out_.push_back(',');
  }
  out_ += "{\"id\":" + std::to_string(id) + ",\"tag\":";
  appendJsonString(out_, tag);
  nodes_.push_back(0);
}

template <class Text>
void PatchWriter::attr(std::string_view name, Text value) {
  uint8_t& st = nodes_.back();
  out_ += st == 0 ? ",\"a\":[" : ",";
  st = 1;
  appendJsonString(out_, name);
  out_.push_back(',');
  appendJsonString(out_, value);
}

void PatchWriter::nodeAttr(std::string_view name, std::u16string_view value) { attr(name, value); }
void PatchWriter::nodeAttr(std::string_view name, std::string_view value) { attr(name, value); }

// Each pair is closed at once, but the outer array stays open in state 4 so that more styles can
// join it. Attributes have to be finished by then, because their array is closed here.
void PatchWriter::nodeStyle(std::string_view name, std::u16string_view value) {
  uint8_t& st = nodes_.back();
  if (st == 1) out_.push_back(']');
  out_ += st == 4 ? ",[" : ",\"st\":[[";
  st = 4;
  appendJsonString(out_, name);
  out_.push_back(',');
  appendJsonString(out_, value);
  out_.push_back(']');
}

// Has to come before the first child: this member belongs to the node, and in state 2 it would
// land inside the child array.
void PatchWriter::nodeState(uint32_t bits) {
  uint8_t& st = nodes_.back();
  if (st == 1 || st == 4) {
    out_.push_back(']');
    st = 3;  // attributes closed, children not opened
  }
  number("s", bits);
}

void PatchWriter::nodeValue(std::u16string_view value) {
  uint8_t& st = nodes_.back();
  if (st == 1 || st == 4) {
    out_.push_back(']');
    st = 3;
  }
  key("v");
  appendJsonString(out_, value);
}

// Needs no endNode(): a text is written whole and adds no entry to nodes_.
void PatchWriter::textNode(uint64_t id, std::u16string_view text) {
  if (!nodes_.empty()) {
    closeAttrs();
    if (needComma_) out_.push_back(',');
  } else if (childrenOp_ && needComma_) {
    out_.push_back(',');
  }
  out_.push_back('{');
  // Id 0 means the text node has none, and the member is left out.
  if (id) out_ += "\"id\":" + std::to_string(id) + ',';
  out_ += "\"t\":";
  appendJsonString(out_, text);
  out_.push_back('}');
  needComma_ = true;
}

void PatchWriter::keptNode(uint64_t id) {
  if (!nodes_.empty()) {
    closeAttrs();
    if (needComma_) out_.push_back(',');
  } else if (childrenOp_ && needComma_) {
    out_.push_back(',');
  }
  out_ += "{\"r\":" + std::to_string(id) + '}';
  needComma_ = true;
}

// States 1, 2 and 4 each have one array open; 0 and 3 have none. A "td" with id 5, one attribute
// and one text ends as {"id":5,"tag":"td","a":["class","a"],"k":[{"t":"x"}]}.
void PatchWriter::endNode() {
  uint8_t st = nodes_.back();
  if (st == 1 || st == 2 || st == 4) out_.push_back(']');
  out_.push_back('}');
  nodes_.pop_back();
  needComma_ = true;
}

// Call it between operations, after endOp(), since only the outer list and object are closed here.
// The number rises with each call, even when the batch was empty; callers can ask empty() first.
std::string PatchWriter::take() {
  std::string result = std::move(out_);
  result += "]}";
  ops_ = 0;
  needComma_ = false;
  // The string was moved from, so it is assigned afresh rather than appended to.
  out_ = "{\"seq\":" + std::to_string(++seq_) + ",\"ops\":[";
  return result;
}

}  // namespace vxview
