/*
 * Checks the JSON batches that PatchWriter builds for a page. Calls add operations in order,
 * nested nodes are opened and closed in pairs, and take returns the finished batch and starts the
 * next one with a higher sequence number. Most tests parse the result again and look at the
 * operations by position, so the order of the writer calls decides which index is checked. Text
 * gets extra care: it must come back unchanged, or repaired where it was not valid Unicode.
 */
#include "platform/view/mirrorPatch.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vxview {
namespace {

using json = nlohmann::json;

// With exceptions switched off, bad JSON gives a discarded value instead of a throw, so the
// failure can show the text that did not parse.
json parse(const std::string& text) {
  json doc = json::parse(text, nullptr, false);
  EXPECT_FALSE(doc.is_discarded()) << text;
  return doc;
}

TEST(MirrorPatch, WritesANestedTreeInOrder) {
  PatchWriter w(5);
  w.beginPage(3);
  w.beginNode(1, "html");
  w.beginNode(2, "body");
  w.nodeAttr("class", u"main");
  // Attributes, styles and state belong to the node opened last and are written before its
  // children.
  w.nodeAttr("id", u"x");
  w.nodeStyle("width", u"*");
  w.nodeState(0x20);
  // Id 0 marks a text node that nothing will refer to later, and the id is then left out of the
  // JSON. The text node with id 6 below keeps its own.
  w.textNode(0, u"before ");
  w.beginNode(4, "input");
  w.nodeAttr("filter", u"0~9");
  w.nodeValue(u"12");
  w.endNode();
  w.beginNode(5, "b");
  w.endNode();
  w.textNode(6, u"after");
  // The two endNode calls close body and then html; endOp closes the page operation itself. state
  // comes after it as an operation of its own.
  w.endNode();
  w.endNode();
  w.endOp();
  w.state(4, 0x80);
  json doc = parse(w.take());

  EXPECT_EQ(doc["seq"], 5);
  ASSERT_EQ(doc["ops"].size(), 2u);
  const json& page = doc["ops"][0];
  EXPECT_EQ(page["op"], "page");
  EXPECT_EQ(page["win"], 3);
  const json& body = page["node"]["k"][0];
  EXPECT_EQ(body["tag"], "body");
  // Attributes are one flat list of names and values in turn, while styles are a list of pairs.
  EXPECT_EQ(body["a"], json::parse(R"(["class","main","id","x"])"));
  EXPECT_EQ(body["st"], json::parse(R"([["width","*"]])"));
  EXPECT_EQ(body["s"], 0x20);
  ASSERT_EQ(body["k"].size(), 4u);
  EXPECT_EQ(body["k"][0], json::parse(R"({"t":"before "})"));
  EXPECT_EQ(body["k"][1]["v"], "12");
  EXPECT_EQ(body["k"][1]["a"][1], "0~9");
  EXPECT_EQ(body["k"][2], json::parse(R"({"id":5,"tag":"b"})"));
  EXPECT_EQ(body["k"][3], json::parse(R"({"id":6,"t":"after"})"));
  EXPECT_EQ(doc["ops"][1], json::parse(R"({"op":"state","id":4,"s":128})"));
}

TEST(MirrorPatch, ACaretIsOneOpWithItsRange) {
  PatchWriter w(2);
  w.selection(7, 3, 5);
  json doc = parse(w.take());
  ASSERT_EQ(doc["ops"].size(), 1u);
  EXPECT_EQ(doc["ops"][0], json::parse(R"({"op":"select","id":7,"start":3,"end":5})"));
}

TEST(MirrorPatch, ChildrenOpsHoldSeveralNodesAndTakeStartsAfresh) {
  PatchWriter w(1);
  w.beginChildren(9);
  for (uint64_t id = 10; id < 13; ++id) {
    w.beginNode(id, "tr");
    w.beginNode(id + 100, "td");
    w.textNode(0, u"cell");
    w.endNode();
    w.endNode();
  }
  w.endOp();
  // An empty children operation is still written and counted, since it tells the page that node 20
  // has no children left.
  w.beginChildren(20);
  w.endOp();
  w.remove(30);
  EXPECT_EQ(w.opCount(), 3u);
  json doc = parse(w.take());
  ASSERT_EQ(doc["ops"][0]["k"].size(), 3u);
  EXPECT_EQ(doc["ops"][0]["k"][2]["k"][0]["k"][0]["t"], "cell");
  EXPECT_TRUE(doc["ops"][1]["k"].empty());
  EXPECT_EQ(doc["ops"][2]["op"], "remove");

  // take leaves the writer empty and moves the number on, from 1 to 2 here, even though nothing
  // has been added since.
  EXPECT_TRUE(w.empty());
  json next = parse(w.take());
  EXPECT_EQ(next["seq"], 2);
  EXPECT_TRUE(next["ops"].empty());
}

TEST(MirrorPatch, TextFromOutsideStaysText) {
  // Whatever a terminal or a file name holds must arrive as the same characters, never break the stream.
  const struct {
    // `in` is UTF-16 as the writer receives it, `out` the UTF-8 expected after parsing. Half of a
    // surrogate pair has no UTF-8 form and becomes U+FFFD, the bytes ef bf bd; the "x" after it
    // must survive.
    std::u16string in;
    std::string out;
  } cases[] = {
      {u"</script><img src=x onerror=alert(1)>", "</script><img src=x onerror=alert(1)>"},
      {u"a\"b\\c", "a\"b\\c"},
      {u"line\nnext\r\t\x01", "line\nnext\r\t\x01"},
      {u"Терминал №1", "Терминал №1"},
      {u"\U0001F600", "\xF0\x9F\x98\x80"},
      {std::u16string(1, char16_t(0xD800)) + u"x", "\xEF\xBF\xBDx"},
      {std::u16string(1, char16_t(0xDC00)), "\xEF\xBF\xBD"},
      {u"\u2028", "\xE2\x80\xA8"},
  };
  for (const auto& c : cases) {
    PatchWriter w;
    w.text(1, c.in);
    std::string wire = w.take();
    EXPECT_EQ(wire.find('\n'), std::string::npos) << "one event-stream line per batch";
    // The lambda takes unsigned char because plain char may be signed: a byte such as 0xC3 would
    // then be negative and pass the comparison.
    EXPECT_TRUE(std::all_of(wire.begin(), wire.end(), [](unsigned char b) { return b < 0x80; })) << "ASCII on the wire";
    json doc = parse(wire);
    EXPECT_EQ(doc["ops"][0]["t"], c.out);
  }
}

TEST(MirrorPatch, NarrowTextIsRepairedToUtf8) {
  // Each byte that cannot be used gives one U+FFFD, not each bad sequence. The two bytes c0 af
  // therefore become two marks, and the four bytes past U+10FFFF become four.
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"plain", "plain"},
      {"\xC3\xA9", "\xC3\xA9"},
      {"\xFF", "\xEF\xBF\xBD"},
      {"\xC3", "\xEF\xBF\xBD"},
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                                  // overlong '/'
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},                  // encoded surrogate
      {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // past U+10FFFF
  };
  for (const auto& c : cases) {
    PatchWriter w;
    w.openUrl(c.in);
    json doc = parse(w.take());
    EXPECT_EQ(doc["ops"][0]["url"], c.out);
  }
}

TEST(MirrorPatch, WindowsBoxesAndPaint) {
  PatchWriter w;
  WindowInfo info;
  info.win = 7;
  info.title = u"Настройки";
  info.className = "RARodoveOptions";
  info.x = -5;
  info.w = 640;
  info.h = 480;
  info.modal = true;
  w.windowShown(info);
  MessageBoxInfo box;
  box.box = 3;
  box.owner = 7;
  box.text = u"Удалить <b>?";
  box.buttons = {{6, u"Да"}, {7, u"Нет"}};
  box.defaultAnswer = 7;
  box.dismissAnswer = 0;
  w.boxShown(box);
  // Colours hold red in the lowest byte, so 0x00302010 is sent as "#102030" and 0x000000FF as
  // "#ff0000".
  PaintRun fill{PaintRun::fill, 0, 0, 100, 13, 0x00302010, 0, false, {}};
  PaintRun text{PaintRun::text, 8, 13, 0, 0, 0x000000FF, 0x00FFFFFF, true, u"ERROR"};
  w.paint(9, 44, 8, 13, {fill, text});
  w.windowGone(7);
  PaintRun above{PaintRun::text, 0, 13, 0, 0, 0, 0x00FFFFFF, true, u"line 1"};
  // The last argument holds what a turn up shows, what a turn down shows, the end, the distance to
  // the end, and whether the end is the same as the turn down.
  w.paint(9, 44, 8, 13, {text}, {{above}, {}, {}, 0, false});
  // The end a control shows: once, as what a turn down shows when it is that; not at all without the control.
  PaintRun last{PaintRun::text, 0, 13, 0, 0, 0, 0x00FFFFFF, true, u"line 9"};
  w.paint(9, 44, 8, 13, {text}, {{above}, {last}, {}, 61, true});
  // Here the end differs from a turn down, so its runs are sent in full. In the paint before it
  // the flag alone is sent, and in the one after it a distance of 0 drops the end although runs
  // were given.
  w.paint(9, 44, 8, 13, {text}, {{above}, {above}, {last}, 61, false});
  w.paint(9, 44, 8, 13, {text}, {{above}, {}, {last}, 0, false});
  json doc = parse(w.take());
  const json& ops = doc["ops"];
  EXPECT_EQ(ops[0]["title"], "Настройки");
  EXPECT_EQ(ops[0]["x"], -5);
  EXPECT_EQ(ops[0]["modal"], true);
  EXPECT_EQ(ops[1]["text"], "Удалить <b>?");
  EXPECT_EQ(ops[1]["buttons"][1], json::parse(R"({"id":7,"label":"Нет"})"));
  EXPECT_EQ(ops[1]["def"], 7);
  // Indexes follow the calls above: window, box, first paint, winGone, then the four paints with
  // wheel views at 4 to 7.
  EXPECT_EQ(ops[2]["el"], 44);
  EXPECT_EQ(ops[2]["runs"][0]["fill"], "#102030");
  EXPECT_EQ(ops[2]["runs"][1]["fg"], "#ff0000");
  EXPECT_EQ(ops[2]["runs"][1]["bg"], "#ffffff");
  EXPECT_EQ(ops[2]["runs"][1]["t"], "ERROR");
  EXPECT_EQ(ops[3], json::parse(R"({"op":"winGone","win":7})"));
  // What a turn of the wheel would show goes with the paint, and only where a turn would move the view.
  EXPECT_FALSE(ops[2].contains("up"));
  EXPECT_FALSE(ops[2].contains("down"));
  EXPECT_EQ(ops[4]["runs"][0]["t"], "ERROR");
  EXPECT_EQ(ops[4]["up"][0]["t"], "line 1");
  EXPECT_EQ(ops[4]["up"][0]["y"], 13);
  EXPECT_FALSE(ops[4].contains("down"));
  EXPECT_FALSE(ops[4].contains("endBy"));
  EXPECT_EQ(ops[5]["endBy"], 61);
  EXPECT_EQ(ops[5]["endIsDown"], true);
  EXPECT_EQ(ops[5]["down"][0]["t"], "line 9");
  EXPECT_FALSE(ops[5].contains("end"));
  EXPECT_EQ(ops[6]["endBy"], 61);
  EXPECT_EQ(ops[6]["end"][0]["t"], "line 9");
  EXPECT_FALSE(ops[6].contains("endIsDown"));
  EXPECT_FALSE(ops[7].contains("endBy"));
  EXPECT_FALSE(ops[7].contains("end"));
}

TEST(MirrorPatch, AttributeRemovalIsNull) {
  PatchWriter w;
  w.attr(1, "title", u"x");
  // Sent as an attribute operation whose value is null, which no string can be mistaken for, not
  // even an empty one.
  w.attrRemoved(1, "title");
  json doc = parse(w.take());
  EXPECT_EQ(doc["ops"][0]["value"], "x");
  EXPECT_TRUE(doc["ops"][1]["value"].is_null());
}

}  // namespace
}  // namespace vxview
