// The patch stream's wire form: one JSON object per batch, {"seq":N,"ops":[...]}, written straight
// into a string (a 1024-row list rebuild must not go through a document tree first).
//
// Node:  {"id":N,"tag":"td","a":["name","value",...],"st":[["prop","value"]],"s":STATE,"v":"value","k":[child,...]}
//        (the attributes as one flat list of names and values: a list of a thousand rows parses into a third fewer
//        objects than with a pair per attribute)
//        text: {"t":"text"} (with "id" when the engine gives text nodes one)
//        kept: {"r":N} (the element the page kept aside under id N, as it is)
// Ops:   {"op":"win",...} {"op":"winGone","win":W} {"op":"page","win":W,"node":NODE}
//        {"op":"replace","id":N,"node":NODE} {"op":"kids","id":N,"k":[NODE...]}
//        {"op":"append","id":N,"k":[NODE...]} (after the last child of N)
//        {"op":"insert","parent":P,"index":I,"node":NODE}
//        {"op":"remove","id":N} {"op":"remove","id":N,"keep":1} (the page keeps it aside)
//        {"op":"drop","id":N} (the page forgets what it kept aside)
//        {"op":"attr","id":N,"name":K,"value":V|null} {"op":"state","id":N,"s":BITS}
//        {"op":"text","id":N,"t":T} {"op":"value","id":N,"v":V}
//        {"op":"box",...} {"op":"boxGone","box":B} {"op":"paint",...} {"op":"open","url":U}
//        {"op":"style","id":N,"name":K,"value":V} {"op":"scrollTo","id":N}
//        {"op":"select","id":N,"start":S,"end":E} (focus and caret of an input)
//        {"op":"file",...} {"op":"fileError","box":B,"text":T}
//        {"op":"ack","page":P,"n":N} {"op":"clip","t":T}
//        {"op":"cursor","id":N,"cursor":C} {"op":"full"} (the client drops everything it holds)
//        {"op":"more"} (more of the same state follows in the next batch)
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vxview {

// Appends s as a JSON string literal. UTF-16 input: lone surrogates become U+FFFD; UTF-8 input:
// invalid bytes become U+FFFD, so the stream always stays valid JSON in valid UTF-8.
void appendJsonString(std::string& out, std::u16string_view s);
void appendJsonString(std::string& out, std::string_view s);

struct WindowInfo {
  uint64_t win = 0;
  uint64_t owner = 0;
  std::u16string title;
  std::string className;
  int x = 0, y = 0, w = 0, h = 0;
  bool visible = true;
  bool enabled = true;
  bool modal = false;
  int z = 0;             // larger is nearer the top
  bool child = false;    // a child window inside a page element (drawn by paint runs)
  uint64_t element = 0;  // for a child window: the engine id of the element it sits in
  // A dialog made from a template: its static texts, in pixels of its client area, and the font size in points.
  struct Text {
    std::u16string text;
    int x = 0, y = 0, w = 0, h = 0;
    bool centred = false;
  };
  std::vector<Text> texts;
  int fontPoints = 0;
};

struct MessageBoxInfo {
  uint64_t box = 0;
  uint64_t owner = 0;
  std::u16string text;
  std::u16string caption;
  struct Button {
    int id;
    std::u16string label;
  };
  std::vector<Button> buttons;
  int icon = 0;           // 0 none, 1 error, 2 question, 3 warning, 4 information
  int defaultAnswer = 0;  // the button Enter presses
  int dismissAnswer = 0;  // the answer of Esc; 0 when Esc does nothing
};

struct FileDialogView {
  uint64_t box = 0;
  bool save = false;
  std::u16string title;
  std::u16string folder;                // the folder shown, '/'-separated, ending in '/'
  std::u16string fileName;              // seeds the name field
  std::vector<std::u16string> filters;  // "Text file (*.txt)"
  int filterIndex = 1;                  // 1-based, as the platform counts
  struct Entry {
    std::u16string name;
    bool folder = false;
  };
  std::vector<Entry> entries;  // the folder's content through the filter, folders first
};

// One recorded drawing call of a child window's device context.
struct PaintRun {
  enum Kind { text, fill } kind = text;
  int x = 0, y = 0, w = 0, h = 0;
  uint32_t color = 0;       // 0x00BBGGRR, as the device context keeps it
  uint32_t background = 0;  // text: background colour
  bool opaque = false;      // text: background painted
  std::u16string chars;
};

// What a child window's paint says it would show next: a turn of the wheel up or down, and the click of a control
// (`endBy`, a node id) that takes the view to its end (empty: would not move it). `endIsDown`: the end is what
// a turn down shows, sent once.
struct PaintAhead {
  std::vector<PaintRun> up, down, end;
  uint64_t endBy = 0;
  bool endIsDown = false;
};

class PatchWriter {
 public:
  explicit PatchWriter(uint64_t seq = 0);

  void windowShown(const WindowInfo& info);
  void windowGone(uint64_t win);
  void boxShown(const MessageBoxInfo& box);
  void boxGone(uint64_t box);
  // A child window's paint: its runs, and what it would show next.
  void paint(uint64_t win, uint64_t element, int charWidth, int lineHeight, const std::vector<PaintRun>& runs,
             const PaintAhead& ahead = {});
  void fileDialog(const FileDialogView& dialog);
  void fileError(uint64_t box, std::u16string_view text);
  void openUrl(std::string_view url);
  void clipboard(std::u16string_view text);  // what the console put on its clipboard
  void full();
  // More of the same state follows in the next batch: the page draws a frame before it takes that one.
  void more();
  // Page `page`'s input events up to number n have been applied: a value the engine put back for an
  // input the user has typed into since is stale, and the page drops it. Every page numbers its own
  // events (a reloaded page starts again at 1), so an ack counts only for the page it names.
  void ack(uint64_t page, uint64_t n);

  void attr(uint64_t id, std::string_view name, std::u16string_view value);
  void attrRemoved(uint64_t id, std::string_view name);
  void state(uint64_t id, uint32_t bits);
  void text(uint64_t id, std::u16string_view text);
  void value(uint64_t id, std::u16string_view value);
  // keep: the page keeps the element aside (out of the document, its ids known) for a later keptNode.
  void remove(uint64_t id, bool keep = false);
  void drop(uint64_t id);  // the page forgets an element it kept aside
  void style(uint64_t id, std::string_view name, std::u16string_view value);
  void scrollTo(uint64_t id);
  void selection(uint64_t id, uint32_t start, uint32_t end);
  void cursor(uint64_t id, std::string_view cursor);

  // Ops that carry a tree: open with one of these, describe the nodes, then close with endOp().
  void beginPage(uint64_t win);
  void beginInsert(uint64_t parent, int index);
  void beginChildren(uint64_t id);  // every child of id is replaced by the nodes that follow
  void beginAppend(uint64_t id);    // the nodes that follow go after the last child of id
  void endOp();

  // Nodes, nested: beginNode, then attributes, state and value, then child nodes and texts, endNode.
  void beginNode(uint64_t id, std::string_view tag);
  void nodeAttr(std::string_view name, std::u16string_view value);
  void nodeAttr(std::string_view name, std::string_view value);
  void nodeStyle(std::string_view name, std::u16string_view value);  // after the attributes
  void nodeState(uint32_t bits);
  void nodeValue(std::u16string_view value);
  void textNode(uint64_t id, std::u16string_view text);
  void keptNode(uint64_t id);  // the element the page kept aside under this id, as it is
  void endNode();

  bool empty() const { return ops_ == 0; }
  size_t opCount() const { return ops_; }
  // The batch as one line of JSON; the writer is empty afterwards.
  std::string take();

 private:
  void op(std::string_view name);
  void beginChildList(std::string_view op, uint64_t id);  // kids and append: a list of nodes for id
  void key(std::string_view name);
  void paintRuns(const std::vector<PaintRun>& runs);
  void number(std::string_view name, uint64_t v);
  void signedNumber(std::string_view name, int64_t v);
  void separate();
  void closeAttrs();
  template <class Text>
  void attr(std::string_view name, Text value);  // one attribute of the open node, wide or narrow text

  std::string out_;
  uint64_t seq_;
  size_t ops_ = 0;
  // One entry per open node: 0 fresh, 1 writing attributes, 2 writing children, 3 between them,
  // 4 writing styles.
  std::vector<uint8_t> nodes_;
  bool needComma_ = false;
  bool inTreeOp_ = false;
  bool childrenOp_ = false;
};

}  // namespace vxview
