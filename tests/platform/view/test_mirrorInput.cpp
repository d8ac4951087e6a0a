/*
 * Checks how JSON events sent by a page become MirrorInput values and how they are dated.
 * decodeInput takes a body, fills the output and returns true, or returns false with a short
 * reason and leaves the output untouched. What the page says about time is only recorded by
 * decoding, in age and saidAt; inputDate later combines the two with the server's own clock. The
 * tables pin exact limits and reason texts, so a changed limit or wording shows up here.
 */
#include "platform/view/mirrorInput.h"

#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace vxview {
namespace {

TEST(MirrorInput, DecodesEachKind) {
  // Reused for most events below on purpose: a successful decode has to reset what the event does
  // not mention. The key "ContextMenu", for instance, must be gone after the next context menu
  // without one.
  MirrorInput e;
  ASSERT_TRUE(decodeInput(R"({"type":"click","id":42,"win":7,"ctrl":true})", e));
  EXPECT_EQ(e.kind, InputKind::click);
  EXPECT_EQ(e.id, 42u);
  EXPECT_EQ(e.win, 7u);
  EXPECT_TRUE(e.ctrl);
  EXPECT_FALSE(e.shift);
  EXPECT_TRUE(e.up.empty());
  MirrorInput upward;
  ASSERT_TRUE(decodeInput(R"({"type":"dblclick","id":42,"up":[41,7,1]})", upward));
  // The ids keep the order in which they were sent. The list may not hold 33 of them, nor a zero,
  // as the refusals further down show.
  EXPECT_EQ(upward.up, (std::vector<uint64_t>{41, 7, 1}));

  // A context menu asked for by a key (the Menu key, Shift+F10) says so: it opens on its first item.
  ASSERT_TRUE(decodeInput(R"({"type":"contextmenu","id":42,"key":"ContextMenu"})", e));
  EXPECT_EQ(e.kind, InputKind::contextmenu);
  EXPECT_EQ(e.key, "ContextMenu");
  ASSERT_TRUE(decodeInput(R"({"type":"contextmenu","id":42})", e));
  EXPECT_EQ(e.key, "") << "the secondary button's";

  ASSERT_TRUE(decodeInput(R"({"type":"input","id":5,"value":"12\u00e9\ud83d\ude00"})", e));
  EXPECT_EQ(e.kind, InputKind::input);
  EXPECT_EQ(e.value, "12\xc3\xa9\xf0\x9f\x98\x80");
  EXPECT_EQ(e.page, 0u) << "a page that has no stream yet sends no page number";

  // The wire name "n" lands in seq. Zero is refused for both n and page, which leaves 0 free to
  // mean that the event did not carry them.
  ASSERT_TRUE(decodeInput(R"({"type":"input","id":5,"value":"1","n":3,"page":2})", e));
  EXPECT_EQ(e.seq, 3u);
  EXPECT_EQ(e.page, 2u);
  EXPECT_EQ(e.field, "");
  ASSERT_TRUE(decodeInput(R"({"type":"input","id":5,"value":"1","field":"editValue"})", e));
  EXPECT_EQ(e.field, "editValue");

  // When the page says a key or click was made: how long it held it (-1: not said) and when, as it reckons, on the
  // console's input clock (0: not said). The date itself is the server's (inputDate).
  struct Said {
    const char* body;
    int age;
    int64_t saidAt;
  };
  // age 0 is a real value, made just now, so absence needs -1. For saidAt, 0 can mean absence
  // because an "at" of 0 is refused. 9007199254740991 is 2^53 - 1, the largest integer up to which
  // a JavaScript number is exact.
  for (const Said& c : std::vector<Said>{
           {R"({"type":"keydown","win":3,"key":"Enter","age":250})", 250, 0},
           {R"({"type":"click","id":4,"age":0})", 0, 0},
           {R"({"type":"click","id":4})", -1, 0},
           {R"({"type":"close","win":4,"age":12,"at":1765000000123})", 12, 1765000000123},
           {R"({"type":"click","id":4,"at":1})", -1, 1},
           {R"({"type":"click","id":4,"at":9007199254740991})", -1, 9007199254740991},
       }) {
    ASSERT_TRUE(decodeInput(c.body, e)) << c.body;
    EXPECT_EQ(e.age, c.age) << c.body;
    EXPECT_EQ(e.saidAt, c.saidAt) << c.body;
    EXPECT_EQ(e.at, 0) << "the page never dates it itself: " << c.body;
  }
  // Values just outside the limits, along with fractions and numbers sent as strings. 86400001 is
  // one more than the milliseconds in a day, 9007199254740992 is 2^53, and 18446744073709551615
  // would turn into -1 if it were forced into a signed 64-bit integer.
  for (const char* body :
       {R"({"type":"click","id":4,"age":-1})", R"({"type":"click","id":4,"age":86400001})",
        R"({"type":"click","id":4,"age":2.5})", R"({"type":"click","id":4,"age":"5"})",
        R"({"type":"click","id":4,"at":0})", R"({"type":"click","id":4,"at":-5})",
        R"({"type":"click","id":4,"at":2.5})", R"({"type":"click","id":4,"at":"7"})",
        R"({"type":"click","id":4,"at":9007199254740992})", R"({"type":"click","id":4,"at":18446744073709551615})"})
    EXPECT_FALSE(decodeInput(body, e)) << body;

  // What the page had drawn (the last batch applied) and the earliest of its events still unanswered.
  struct Saw {
    // Both count from 1 on the wire, so 0 in the decoded event means the page did not say.
    const char* body;
    uint64_t saw, ahead;
  };
  for (const Saw& c : std::vector<Saw>{
           {R"({"type":"close","win":4,"saw":812,"ahead":40,"n":41})", 812, 40},
           {R"({"type":"click","id":4,"saw":9007199254740991})", 9007199254740991, 0},
           {R"({"type":"click","id":4})", 0, 0},
       }) {
    ASSERT_TRUE(decodeInput(c.body, e)) << c.body;
    EXPECT_EQ(e.saw, c.saw) << c.body;
    EXPECT_EQ(e.ahead, c.ahead) << c.body;
  }
  for (const char* body : {R"({"type":"click","id":4,"saw":0})", R"({"type":"click","id":4,"saw":-1})",
                           R"({"type":"click","id":4,"saw":1.5})", R"({"type":"click","id":4,"ahead":"3"})",
                           R"({"type":"click","id":4,"saw":9007199254740992})"})
    EXPECT_FALSE(decodeInput(body, e)) << body;

  ASSERT_TRUE(decodeInput(R"({"type":"keydown","win":3,"key":"Escape"})", e));
  EXPECT_EQ(e.kind, InputKind::keydown);
  EXPECT_EQ(e.key, "Escape");
  EXPECT_EQ(e.id, 0u);

  // A key may be a character outside ASCII; what is refused is an empty key, a control character
  // such as a newline, or one that is too long.
  ASSERT_TRUE(decodeInput(R"({"type":"keydown","win":3,"id":9,"key":"й","ctrl":true})", e));
  EXPECT_EQ(e.key, "й");

  // A target alone is enough for a choose. With neither a target nor an index it is refused as
  // "missing index".
  ASSERT_TRUE(decodeInput(R"({"type":"choose","id":5,"target":6})", e));
  EXPECT_EQ(e.target, 6u);
  ASSERT_TRUE(decodeInput(R"({"type":"drop","id":5,"target":6})", e));
  // -1 is the decoder's own mark for an absent index. A page cannot send numbers below it: -2 is
  // out of range.
  EXPECT_EQ(e.index, -1) << "no place: the end of the target";
  ASSERT_TRUE(decodeInput(R"({"type":"drop","id":5,"target":6,"index":2})", e));
  EXPECT_EQ(e.index, 2);
  ASSERT_TRUE(decodeInput(R"({"type":"dragstart","id":5})", e));
  EXPECT_EQ(e.kind, InputKind::dragstart);
  ASSERT_TRUE(decodeInput(R"({"type":"release","id":8,"win":2})", e));
  EXPECT_EQ(e.kind, InputKind::release);
  EXPECT_EQ(e.id, 8u);
  // A rect is five integers: id, x, y, w, h. Positions may be negative and sizes may be zero, but
  // a negative size or a zero id refuses the whole event.
  ASSERT_TRUE(decodeInput(R"({"type":"geometry","win":2,"rects":[[8,-3,4,300,20],[9,0,0,0,0]]})", e));
  EXPECT_EQ(e.kind, InputKind::geometry);
  ASSERT_EQ(e.rects.size(), 2u);
  EXPECT_EQ(e.rects[0].id, 8u);
  EXPECT_EQ(e.rects[0].x, -3);
  EXPECT_EQ(e.rects[0].w, 300);
  EXPECT_EQ(e.rects[1].h, 0);
  ASSERT_TRUE(decodeInput(R"({"type":"scroll","id":5,"y":120})", e));
  EXPECT_EQ(e.y, 120);
  ASSERT_TRUE(decodeInput(R"({"type":"wheel","id":5,"delta":-3})", e));
  EXPECT_EQ(e.delta, -3);
  ASSERT_TRUE(decodeInput(R"({"type":"move","win":2,"x":-20,"y":40})", e));
  EXPECT_EQ(e.x, -20);
  ASSERT_TRUE(decodeInput(R"({"type":"resize","win":2,"w":640,"h":480})", e));
  // The wire names "box" and "file" differ from the kinds they decode to, boxAnswer and
  // fileAnswer.
  ASSERT_TRUE(decodeInput(R"({"type":"box","box":11,"answer":6})", e));
  EXPECT_EQ(e.kind, InputKind::boxAnswer);
  EXPECT_EQ(e.answer, 6);
  ASSERT_TRUE(decodeInput(R"({"type":"file","box":11,"answer":1,"value":"/tmp/a.txt"})", e));
  EXPECT_EQ(e.kind, InputKind::fileAnswer);
  // Answer 2 is the one file answer here that needs no value; 1 and 3 are refused without it. The
  // index that goes with answer 3 may not be 0.
  ASSERT_TRUE(decodeInput(R"({"type":"file","box":11,"answer":2})", e));
  ASSERT_TRUE(decodeInput(R"({"type":"file","box":11,"answer":3,"value":"/srv/","index":2})", e));
  EXPECT_EQ(e.index, 2);
  ASSERT_TRUE(decodeInput(R"({"type":"viewport","w":1280,"h":800})", e));
  EXPECT_EQ(e.w, 1280);
}

TEST(MirrorInput, RefusesMalformedEvents) {
  // One byte over the limit. The event around it must still fit in maxInputBody, or the reason
  // would be the size of the body instead of "value too long".
  const std::string longValue(maxInputValue + 1, 'a');
  // The reason is compared word for word. Where several things are wrong, the row also fixes which
  // check comes first: the last body is nothing but spaces, which is not JSON, yet it must be
  // reported as too large, so size is checked before parsing. An x of 18446744073709551615 must be
  // out of range rather than wrap round to -1.
  const struct {
    std::string body;
    const char* why;
  } cases[] = {
      {"", "not JSON"},
      {"{", "not JSON"},
      {"[1,2]", "not an object"},
      {R"("click")", "not an object"},
      {R"({"id":1})", "missing type"},
      {R"({"type":7,"id":1})", "missing type"},
      {R"({"type":"explode","id":1})", "unknown type"},
      {R"({"type":"click","id":1,"script":"x"})", "unknown field"},
      {R"({"type":"click"})", "missing id"},
      {R"({"type":"click","id":0})", "bad id"},
      {R"({"type":"click","id":-4})", "bad id"},
      {R"({"type":"click","id":1.5})", "bad id"},
      {R"({"type":"click","id":"1"})", "bad id"},
      {R"({"type":"click","id":9007199254740992})", "bad id"},
      {R"({"type":"click","id":1,"ctrl":1})", "bad ctrl"},
      {R"({"type":"click","id":1,"up":5})", "bad up"},
      {R"({"type":"click","id":1,"up":[5,0]})", "bad up"},
      {R"({"type":"click","id":1,"up":[5,"6"]})", "bad up"},
      {R"({"type":"click","id":1,"up":[9007199254740992]})", "bad up"},
      {R"({"type":"click","id":1,"up":[1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31,32,33]})",
       "bad up"},
      {R"({"type":"input","id":1,"value":"","page":0})", "bad page"},
      {R"({"type":"input","id":1,"value":"","page":"2"})", "bad page"},
      {R"({"type":"input","id":1,"value":"","page":-2})", "bad page"},
      {R"({"type":"input","id":1,"value":"","page":9007199254740992})", "bad page"},
      {R"({"type":"input","id":1,"value":"","n":0})", "bad n"},
      {R"({"type":"click","id":1,"x":99999999})", "x out of range"},
      {R"({"type":"click","id":1,"x":18446744073709551615})", "x out of range"},
      {R"({"type":"click","id":1,"at":9007199254740992})", "at out of range"},
      {R"({"type":"input","id":1})", "missing value"},
      {R"({"type":"input","id":1,"value":5})", "bad value"},
      {R"({"type":"input","id":1,"value":"a\u0000b"})", "value holds NUL"},
      {R"({"type":"input","id":1,"value":"","field":3})", "bad field"},
      {R"({"type":"input","id":1,"value":"","field":"a\u0000b"})", "field holds NUL"},
      {R"({"type":"input","id":1,"value":"","field":")" + std::string(257, 'f') + R"("})", "field too long"},
      {R"({"type":"input","id":1,"value":")" + longValue + R"("})", "value too long"},
      {R"({"type":"keydown","win":1,"key":""})", "empty key"},
      {R"({"type":"keydown","win":1,"key":"a\nb"})", "bad key"},
      {R"({"type":"keydown","win":1,"key":"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"})", "key too long"},
      {R"({"type":"choose","id":1})", "missing index"},
      {R"({"type":"drop","id":1})", "missing target"},
      {R"({"type":"drop","id":1,"target":2,"index":-2})", "index out of range"},
      {R"({"type":"release"})", "missing id"},
      {R"({"type":"geometry","rects":[[1,0,0,1,1]]})", "missing win"},
      {R"({"type":"geometry","win":1})", "missing rects"},
      {R"({"type":"geometry","win":1,"rects":[]})", "bad rects"},
      {R"({"type":"geometry","win":1,"rects":{"1":2}})", "bad rects"},
      {R"({"type":"geometry","win":1,"rects":[[1,0,0,1]]})", "bad rects"},
      {R"({"type":"geometry","win":1,"rects":[[0,0,0,1,1]]})", "bad rects"},
      {R"({"type":"geometry","win":1,"rects":[["1",0,0,1,1]]})", "bad rects"},
      {R"({"type":"geometry","win":1,"rects":[[1,0,0,-1,1]]})", "rects out of range"},
      {R"({"type":"geometry","win":1,"rects":[[1,0,0,1,1.5]]})", "rects out of range"},
      {R"({"type":"geometry","win":1,"rects":[[1,0,0,99999999,1]]})", "rects out of range"},
      {R"({"type":"geometry","win":1,"rects":[)" +
           [] {
             // Builds maxGeometryRects + 1 valid rects, because the loop runs up to and including
             // the limit. Only their number is wrong, so no other check can be the one that
             // refuses them.
             std::string many;
             for (size_t i = 0; i <= maxGeometryRects; ++i) many += (i ? ",[1,0,0,1,1]" : "[1,0,0,1,1]");
             return many;
           }() +
           "]}",
       "rects too many"},
      {R"({"type":"wheel","id":1,"delta":5000})", "delta out of range"},
      {R"({"type":"resize","win":1,"w":0,"h":10})", "w out of range"},
      {R"({"type":"box","box":1,"answer":0})", "answer out of range"},
      {R"({"type":"file","box":1,"answer":1})", "missing value"},
      {R"({"type":"file","box":1,"answer":4,"value":"x"})", "answer out of range"},
      {R"({"type":"file","box":1,"answer":3})", "missing value"},
      {R"({"type":"file","box":1,"answer":3,"value":"/tmp/","index":0})", "index out of range"},
      {R"({"type":"move","x":1,"y":2})", "missing win"},
      {R"({"type":"input","id":1,"value":"\udc00"})", "not JSON"},
      {"{\"type\":\"input\",\"id\":1,\"value\":\"\xff\xfe\"}", "not JSON"},
      {std::string(maxInputBody + 1, ' '), "body too large"},
  };
  for (const auto& c : cases) {
    MirrorInput e;
    // A marker that no body in the table carries. If decodeInput wrote to the output before
    // finishing its checks, the 777 would be lost on some row.
    e.id = 777;
    std::string why;
    // Some bodies are as long as the limits allow, so a failure prints only the first 80 bytes.
    EXPECT_FALSE(decodeInput(c.body, e, &why)) << c.body.substr(0, 80);
    EXPECT_EQ(why, c.why) << c.body.substr(0, 80);
    EXPECT_EQ(e.id, 777u) << "a refused event must leave the output alone";
  }
}

TEST(MirrorInput, DeepNestingIsRefusedNotCrashed) {
  // 7000 arrays inside each other. A parser that recursed without a limit could run out of stack
  // here, so returning at all is half of the test. Only the refusal is required; the reason is
  // left open.
  std::string deep = R"({"type":"click","id":1,"x":)" + std::string(7000, '[') + std::string(7000, ']') + "}";
  MirrorInput e;
  std::string why;
  EXPECT_FALSE(decodeInput(deep, e, &why));
}

// The date a key or click gets as its request comes at `now`: the page's reckoning where it can be true and is not
// later than the age gives (the age is reckoned before the request travels, so its date is late by the way).
TEST(MirrorInput, AnInputIsDatedByTheEarlierOfThePagesReckoningAndItsAge) {
  // A fixed clock keeps the expected dates exact. `day` is taken from the limit itself, so the
  // last two rows stay on either side of it if it changes.
  constexpr int64_t now = 500'000'000;
  constexpr int64_t day = maxInputAge;
  struct Case {
    const char* what;
    int age;
    int64_t saidAt;
    int64_t date;
  };
  // With age 300 the age gives 499999700. A reckoning of now - 2000, or 499998000, is earlier and
  // wins; now - 100 is later and loses. A reckoning after now or older than the limit is dropped
  // altogether, which leaves the age, or 0 for undated when there is none.
  for (const Case& c : std::vector<Case>{
           {"nothing said: undated", -1, 0, 0},
           {"an age only: now less it", 300, 0, now - 300},
           {"a reckoning earlier than the age's (the request was long on its way): the reckoning", 300, now - 2000,
            now - 2000},
           {"a reckoning without an age", -1, now - 2000, now - 2000},
           {"a reckoning of now", 0, now, now},
           {"a reckoning later than the age's (the page's clock ran apart): the age's", 300, now - 100, now - 300},
           {"a reckoning after now: the age's", 0, now + 500, now},
           {"a reckoning after now without an age: undated", -1, now + 500, 0},
           {"a reckoning a day old", -1, now - day, now - day},
           {"a reckoning over a day old: the age's", 300, now - day - 1, now - 300},
       }) {
    MirrorInput e;
    e.age = c.age;
    e.saidAt = c.saidAt;
    EXPECT_EQ(inputDate(e, now), c.date) << c.what;
  }
  MirrorInput early;
  // 2000 - 3000 would be -1000. The date stops at 1 and not at 0, because 0 already means undated.
  early.age = 3000;
  EXPECT_EQ(inputDate(early, 2000), 1) << "an age past the clock's start: its first ms";
}

}  // namespace
}  // namespace vxview
