// The mirror against the real message layer and page engine, in-process: the test thread is the UI
// thread, batches are read straight from flush().
#include "platform/htmlayout/htmlayout.h"
#include "platform/htmlayout/htmlayout_dom.hpp"
#include "platform/htmlayout/input.h"
#include "platform/view/mirror.h"
#include "platform/win/clipboard.h"
#include "platform/win/msgbox.h"
#include "platform/win/msgwin.h"
#include "platform/win/paintdc.h"
#include "platform/win/utf.h"
#include "tests/support/msgdoubles.h"

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

namespace vxview {
namespace {

using json = nlohmann::json;
using htmlayout::dom::element;
using namespace vxwin;

int wheelSeen = 0;
HWND logWindow = nullptr;  // the log view's child window of the test's page

int closesSeen = 0;  // WM_CLOSE reaching a page window

// The last key a window's page took, for the tests of where a key goes.
struct KeySeen {
  unsigned key = 0;
  static bool proc(void* tag, HELEMENT, unsigned group, void* prms) {
    auto& k = *static_cast<KEY_PARAMS*>(prms);
    if (group != HANDLE_KEY || k.cmd != KEY_DOWN) return false;
    static_cast<KeySeen*>(tag)->key = k.key_code;
    return true;
  }
};

LRESULT pageProc(HWND, UINT msg, WPARAM, LPARAM) {
  if (msg == WM_CLOSE) ++closesSeen;
  return 0;
}

LRESULT logProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM) {
  if (msg == WM_PAINT) {
    PaintDC* dc = beginPaint(hwnd);
    if (!dc) return 0;
    dc->fillRect({0, 0, 80, 26}, rgb(0, 0, 0));
    dc->setTextColor(rgb(255, 0, 0));
    dc->textOut(2, 0, u"строка <1>");
    endPaint(hwnd, dc);
  }
  if (msg == WM_MOUSEWHEEL) wheelSeen += static_cast<int16_t>(hiWord(wParam));
  return 0;
}

intptr_t notify(unsigned msg, uintptr_t, intptr_t lParam, void*) {
  if (msg != HL_NOTIFY_MSG) return 0;
  auto* hdr = reinterpret_cast<HL_NMHDR*>(lParam);
  if (hdr->code == HLN_CREATE_CONTROL) {
    auto* rec = reinterpret_cast<NMHL_CREATE_CONTROL*>(lParam);
    CreateParams p;
    p.className = u"MirrorTestLog";
    p.style = WS_CHILD | WS_VISIBLE;
    p.x = 0;
    p.width = 80;
    p.height = 26;
    p.parent = rec->inHwndParent;
    rec->outControlHwnd = createWindow(p);
    logWindow = rec->outControlHwnd;
    invalidateRect(rec->outControlHwnd);
  }
  return 0;
}

const char page[] = "<html><body><input id=ip filter=\"0~9.\"><button type=checkbox id=chk>Скрытые</button>"
                    "<p id=note>old</p><widget type=logview id=log></widget></body></html>";

class BrowserMirrorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setClock(&clock);  // the mirror's flush timer runs only when a test moves the clock
    if (!isClassRegistered(u"MirrorTestPage")) {
      registerClass({u"MirrorTestPage", pageProc, 0});
      registerClass({u"MirrorTestLog", logProc, 0});
    }
    CreateParams p;
    p.className = u"MirrorTestPage";
    p.title = u"Окно <теста>";
    p.x = 10;
    p.y = 20;
    p.width = 300;
    p.height = 200;
    hwnd = createWindow(p);
    ASSERT_TRUE(hwnd);
    HTMLayoutSetCallback(hwnd, notify, nullptr);
    ASSERT_TRUE(HTMLayoutLoadHtml(hwnd, reinterpret_cast<const uint8_t*>(page), sizeof page - 1));
    showWindow(hwnd, SW_SHOW);
    MirrorServerConfig config;
    config.port = 0;
    ASSERT_TRUE(mirror.start(config));
    pumpMessages();
    mirror.flush();  // whatever happened before the test's own steps
  }
  void TearDown() override {
    mirror.stop();
    if (isWindow(hwnd)) destroyWindow(hwnd);
    setClock(nullptr);
  }

  uint64_t win() const { return windowId(hwnd); }
  uint32_t idOf(const char* selector) {
    element e = element::root_element(hwnd).find_first("%s", selector);
    return e ? htmlayout::node_id(e) : 0;
  }
  static json ops(const std::string& batch) {
    if (batch.empty()) return json::array();
    json doc = json::parse(batch, nullptr, false);
    EXPECT_FALSE(doc.is_discarded()) << batch;
    return doc.is_discarded() ? json::array() : doc["ops"];
  }
  static const json* find(const json& list, const std::string& op, const char* key = nullptr, uint64_t value = 0) {
    for (const auto& o : list)
      if (o["op"] == op && (!key || (o.contains(key) && o[key] == value))) return &o;
    return nullptr;
  }
  MirrorInput event(InputKind kind, uint32_t node) {
    MirrorInput e;
    e.kind = kind;
    e.win = win();
    e.id = node;
    return e;
  }
  // A value typed into the #ip field, as page `page` numbers its events.
  MirrorInput typedIntoIp(const char* value, uint64_t page, uint64_t seq) {
    MirrorInput e = event(InputKind::input, idOf("#ip"));
    e.value = value;
    e.page = page;
    e.seq = seq;
    return e;
  }

  ManualClock clock;
  HWND hwnd = nullptr;
  BrowserMirror mirror;
};

TEST_F(BrowserMirrorTest, TheTimerPublishesChangesWhenTheQueueIsIdle) {
  element note = element::root_element(hwnd).find_first("#note");
  note.set_text(u"by timer");
  clock.advanceAndPump(20, 5);
  EXPECT_EQ(mirror.flush(), "") << "the timer's flush took the change already";
}

TEST_F(BrowserMirrorTest, FullStateHoldsTheWindowItsPageAndItsChildWindowPaint) {
  json list = ops(mirror.fullState());
  ASSERT_FALSE(list.empty());
  EXPECT_EQ(list[0]["op"], "full");
  const json* w = find(list, "win", "win", win());
  ASSERT_TRUE(w);
  EXPECT_EQ((*w)["title"], "Окно <теста>");
  EXPECT_EQ((*w)["w"], 300);
  for (const auto& o : list) {
    if (o["op"] == "win") {
      EXPECT_NE(o["cls"], "VxBrowserMirror") << "the mirror's own window stays out of the page";
    }
  }
  const json* pg = find(list, "page", "win", win());
  ASSERT_TRUE(pg);
  EXPECT_EQ((*pg)["node"]["tag"], "html");
  std::string dump = pg->dump();
  EXPECT_NE(dump.find("\"filter\",\"0~9.\""), std::string::npos);
  const json* paint = find(list, "paint", "el", idOf("#log"));
  ASSERT_TRUE(paint) << "the log view's drawing is part of the state";
  EXPECT_EQ((*paint)["runs"][1]["t"], "строка <1>");
  EXPECT_EQ((*paint)["runs"][1]["fg"], "#ff0000");
}

TEST_F(BrowserMirrorTest, AFlushCarriesOnlyWhatChanged) {
  EXPECT_EQ(mirror.flush(), "");
  element note = element::root_element(hwnd).find_first("#note");
  note.set_text(u"new </p><script>");
  json list = ops(mirror.flush());
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["op"], "kids");
  EXPECT_EQ(list[0]["id"], idOf("#note"));
  EXPECT_EQ(list[0]["k"][0]["t"], "new </p><script>");
  EXPECT_EQ(mirror.flush(), "");
}

TEST_F(BrowserMirrorTest, InputGoesThroughTheEngineAndIsAcknowledged) {
  MirrorInput typed = typedIntoIp("19a2", 3, 7);
  mirror.apply(typed);
  json list = ops(mirror.flush());
  const json* value = find(list, "value", "id", idOf("#ip"));
  ASSERT_TRUE(value) << list.dump();
  EXPECT_EQ((*value)["v"], "192") << "the filter's verdict is pushed back";
  const json* ack = find(list, "ack");
  ASSERT_TRUE(ack);
  EXPECT_EQ((*ack)["page"], 3);
  EXPECT_EQ((*ack)["n"], 7);

  // Before its stream has named it, a page's events are applied but there is no page to answer.
  typed.page = 0;
  typed.seq = 8;
  mirror.apply(typed);
  EXPECT_EQ(find(ops(mirror.flush()), "ack"), nullptr);

  mirror.apply(event(InputKind::click, idOf("#chk")));
  list = ops(mirror.flush());
  const json* state = find(list, "state", "id", idOf("#chk"));
  ASSERT_TRUE(state) << list.dump();
  EXPECT_TRUE((*state)["s"].get<uint32_t>() & STATE_CHECKED);
}

// A click on an element the console replaced before the click came (a row's content made again) lands on the
// nearest of its ancestors, as the page names them, that is still in the window's page; without them, or with
// none left, it is dropped as before. An ancestor that is there but disabled takes nothing.
TEST_F(BrowserMirrorTest, AClickOnAReplacedElementLandsOnItsNearestAncestorStillThere) {
  element chk = element::root_element(hwnd).find_first("#chk");
  ASSERT_TRUE(chk);
  const uint32_t chkId = idOf("#chk");
  const uint32_t bodyId = idOf("body");
  const auto checked = [&] { return (chk.get_state() & STATE_CHECKED) != 0; };
  const auto replacedChild = [&] {
    chk.set_html(std::string("<span class=mark>Скрытые</span>"));
    const uint32_t old = idOf("#chk > span.mark");
    chk.set_html(std::string("<span class=mark>Скрытые</span>"));
    EXPECT_NE(old, idOf("#chk > span.mark"));
    return old;
  };
  struct {
    const char* what;
    std::vector<uint64_t> up;
    bool disable;
    bool toggles;
  } cases[] = {
      {"the nearest ancestor still there takes it", {chkId, bodyId}, false, true},
      {"an ancestor that is gone too is passed over", {999999, chkId}, false, true},
      {"no ancestors named: dropped", {}, false, false},
      {"none of them there: dropped", {999998, 999999}, false, false},
      {"the nearest one disabled: dropped, not passed on", {chkId, bodyId}, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    chk.set_state(c.disable ? STATE_DISABLED : 0, c.disable ? 0 : STATE_DISABLED, true);
    const uint32_t gone = replacedChild();
    const bool before = checked();
    MirrorInput click = event(InputKind::click, gone);
    click.up = c.up;
    mirror.apply(click);
    pumpMessages();
    EXPECT_EQ(checked(), c.toggles ? !before : before);
  }
}

// What an input sets off for later (a task its handler posts, or a chain of them that keeps the queue busy)
// reaches the page once nothing else waits in the queue, without the flush timer: the test's clock never
// moves. Applied alone, the same input leaves that to the timer.
TEST_F(BrowserMirrorTest, WhatAnInputSetsOffIsPublishedOnceTheQueueIsQuiet) {
  struct handler {
    static bool proc(void* tag, HELEMENT, unsigned kind, void* prms) {
      auto* self = static_cast<handler*>(tag);
      if (kind != HANDLE_BEHAVIOR_EVENT || static_cast<BEHAVIOR_EVENT_PARAMS*>(prms)->cmd != BUTTON_CLICK) return false;
      self->later(self->chain);
      return false;
    }
    void later(int left) {
      postTask(hwnd, [this, left] {
        element::root_element(hwnd).find_first("#note").set_text(left ? u"on the way" : u"done");
        if (left > 0) later(left - 1);
      });
    }
    HWND hwnd;
    int chain = 0;
  } h{hwnd};
  HTMLayoutAttachEventHandler(element::root_element(hwnd).find_first("#chk"), &handler::proc, &h);
  for (int chain : {0, 5}) {
    SCOPED_TRACE(chain);
    h.chain = chain;
    element::root_element(hwnd).find_first("#note").set_text(u"old");
    mirror.flush();
    mirror.take(event(InputKind::click, idOf("#chk")));
    const uint64_t afterInput = mirror.server().bytesPublished();
    pumpMessages();
    EXPECT_GT(mirror.server().bytesPublished(), afterInput);
    EXPECT_EQ(element::root_element(hwnd).find_first("#note").text(), u"done");
    EXPECT_EQ(mirror.flush(), "") << "the change the input set off was published already";
  }
  mirror.apply(event(InputKind::click, idOf("#chk")));
  mirror.flush();
  pumpMessages();
  EXPECT_NE(mirror.flush(), "") << "without take, the later change waits for the timer";
}

// A click that moves a log view (its window made invalid) has the view's new paint published as soon as the
// queue is quiet, not at the flush timer's next tick: paint waits behind posted work, the flush's own turns too.
TEST_F(BrowserMirrorTest, APaintAnInputSetsOffIsPublishedOnceTheQueueIsQuiet) {
  struct handler {
    static bool proc(void*, HELEMENT, unsigned kind, void* prms) {
      if (kind != HANDLE_BEHAVIOR_EVENT || static_cast<BEHAVIOR_EVENT_PARAMS*>(prms)->cmd != BUTTON_CLICK) return false;
      invalidateRect(logWindow);
      return false;
    }
  };
  ASSERT_TRUE(logWindow);
  HTMLayoutAttachEventHandler(element::root_element(hwnd).find_first("#chk"), &handler::proc, nullptr);
  mirror.take(event(InputKind::click, idOf("#chk")));
  const uint64_t afterInput = mirror.server().bytesPublished();
  pumpMessages();
  EXPECT_FALSE(isInvalid(logWindow));
  EXPECT_GT(mirror.server().bytesPublished(), afterInput);
  EXPECT_EQ(mirror.flush(), "") << "the log view's paint was left for the timer";
}

// A page that asks whether the console has settled gets its answer, the acknowledgement of the question, only
// after what its earlier input set off and left in the queue has run and been published: the question waits
// behind that work however long it chains on, and behind a window's paint, without holding that paint back.
TEST_F(BrowserMirrorTest, TheAnswerToSettledComesAfterTheWorkAnInputLeftInTheQueue) {
  struct handler {
    static bool proc(void* tag, HELEMENT, unsigned kind, void* prms) {
      auto* self = static_cast<handler*>(tag);
      if (kind != HANDLE_BEHAVIOR_EVENT || static_cast<BEHAVIOR_EVENT_PARAMS*>(prms)->cmd != BUTTON_CLICK) return false;
      self->later(40);
      return false;
    }
    void later(int left) {
      postTask(hwnd, [this, left] {
        element::root_element(hwnd).find_first("#note").set_text(left ? u"on the way" : u"done");
        const json list = ops(mirror->flush());
        if (find(list, "ack", "n", 9)) answeredEarly = true;
        publishedAtEnd = mirror->server().bytesPublished();
        if (left > 0) later(left - 1);
      });
    }
    HWND hwnd;
    BrowserMirror* mirror;
    bool answeredEarly = false;
    uint64_t publishedAtEnd = 0;
  } h{hwnd, &mirror};
  HTMLayoutAttachEventHandler(element::root_element(hwnd).find_first("#chk"), &handler::proc, &h);
  MirrorInput click = event(InputKind::click, idOf("#chk"));
  click.page = 3;
  click.seq = 8;
  MirrorInput settle;
  ASSERT_TRUE(decodeInput(R"({"type":"settle","n":9,"page":3})", settle));
  mirror.take(click);
  mirror.take(settle);
  // A window waits to be painted meanwhile: the question must not keep the queue so busy that it never is.
  invalidateRect(hwnd);
  clock.advanceAndPump(100, 10);
  EXPECT_EQ(element::root_element(hwnd).find_first("#note").text(), u"done");
  EXPECT_FALSE(h.answeredEarly) << "the question was answered while the click's work still waited";
  EXPECT_GT(mirror.server().bytesPublished(), h.publishedAtEnd) << "the answer comes after the last of that work";
  EXPECT_EQ(mirror.flush(), "") << "the answer was published, not left for the timer";
}

// A handler that asks for its changes to be drawn at once (the console's row click, before it loads the
// terminal) gets them published then; the rest and the input's acknowledgement come with the batch after.
// A long list reaches an opening page in pieces: its first rows with the rest of the page, the others appended
// by the batch after, which the first tells the page follows. Together they are the whole list.
TEST_F(BrowserMirrorTest, AnOpeningPageGetsALongListInPieces) {
  std::string rows;
  for (int i = 0; i < 1000; ++i) rows += "<option>" + std::to_string(i) + "</option>";
  element::root_element(hwnd).find_first("#note").set_html("<widget type=select id=list>" + rows + "</widget>");
  mirror.flush();
  const uint32_t list = idOf("widget#list");
  std::vector<std::string> batches = mirror.fullStateInPieces();
  ASSERT_EQ(batches.size(), 2u) << "the rows after the first come in one batch";
  std::vector<std::string> seen;
  auto texts = [&](const json& kids) {
    for (const auto& k : kids) seen.push_back(k["k"][0]["t"].get<std::string>());
  };
  for (size_t b = 0; b < batches.size(); ++b) {
    SCOPED_TRACE(b);
    json list_ops = ops(batches[b]);
    EXPECT_EQ(find(list_ops, "more") != nullptr, b + 1 < batches.size());
    if (b == 0) {
      ASSERT_EQ(list_ops[0]["op"], "full");
      std::function<const json*(const json&)> inTree = [&](const json& n) -> const json* {
        if (n.contains("id") && n["id"] == list) return &n;
        if (n.contains("k"))
          for (const auto& k : n["k"])
            if (const json* f = inTree(k)) return f;
        return nullptr;
      };
      const json* page = find(list_ops, "page", "win", win());
      ASSERT_TRUE(page);
      const json* shown = inTree((*page)["node"]);
      ASSERT_TRUE(shown);
      EXPECT_LT((*shown)["k"].size(), 1000u);
      texts((*shown)["k"]);
    } else {
      const json* more = find(list_ops, "append", "id", list);
      ASSERT_TRUE(more);
      texts((*more)["k"]);
    }
  }
  ASSERT_EQ(seen.size(), 1000u);
  for (int i = 0; i < 1000; ++i) EXPECT_EQ(seen[i], std::to_string(i));
  // The whole state in one batch is still there for whoever asks for it so.
  EXPECT_EQ(find(ops(mirror.fullState()), "more"), nullptr);
}

// A page that a click fills with a long list gets it as an opening page does: the first rows and what else
// changed at once, the rest in batches after it. What points at a row that comes later (a scroll to it) and the
// acknowledgement of the click come with the last batch.
TEST_F(BrowserMirrorTest, ALongListThatAChangeBringsComesInPieces) {
  mirror.apply(typedIntoIp("10", 3, 5));
  std::string rows;
  for (int i = 0; i < 1000; ++i) rows += "<option>" + std::to_string(i) + "</option>";
  element note = element::root_element(hwnd).find_first("#note");
  note.set_html("<widget type=select id=list>" + rows + "</widget><select id=pick>" + rows + "</select>");
  element far = element::root_element(hwnd).find_first("widget#list").child(900);
  ASSERT_TRUE(far);
  HTMLayoutScrollToView(far, 0);
  const uint32_t list = idOf("widget#list");
  const uint32_t farId = htmlayout::node_id(far);

  std::vector<std::string> batches = mirror.flushInPieces();
  ASSERT_GT(batches.size(), 2u) << "a change's later rows come in several batches";
  std::vector<std::string> seen;
  for (size_t b = 0; b < batches.size(); ++b) {
    SCOPED_TRACE(b);
    json list_ops = ops(batches[b]);
    const bool last = b + 1 == batches.size();
    EXPECT_EQ(find(list_ops, "more") != nullptr, !last);
    EXPECT_EQ(find(list_ops, "ack") != nullptr, last);
    EXPECT_EQ(find(list_ops, "scrollTo", "id", farId) != nullptr, last);
    if (b == 0) {
      const json* kids = find(list_ops, "kids", "id", idOf("#note"));
      ASSERT_TRUE(kids) << list_ops.dump().substr(0, 300);
      ASSERT_EQ((*kids)["k"].size(), 2u);
      const json& shown = (*kids)["k"][0];
      EXPECT_EQ(shown["id"], list);
      EXPECT_LT(shown["k"].size(), 1000u);
      for (const auto& k : shown["k"]) seen.push_back(k["k"][0]["t"].get<std::string>());
      EXPECT_GE((*kids)["k"][1]["k"].size(), 1000u) << "a select comes whole";
    } else {
      const json* more = find(list_ops, "append", "id", list);
      ASSERT_TRUE(more);
      for (const auto& k : (*more)["k"]) seen.push_back(k["k"][0]["t"].get<std::string>());
    }
  }
  ASSERT_EQ(seen.size(), 1000u);
  for (int i = 0; i < 1000; ++i) EXPECT_EQ(seen[i], std::to_string(i));
  const json lastOps = ops(batches.back());
  const json* ack = find(lastOps, "ack");
  ASSERT_TRUE(ack);
  EXPECT_EQ((*ack)["n"], 5);
  EXPECT_TRUE(mirror.flushInPieces().empty()) << "nothing is left for the next flush";

  // A short list comes whole, with its scroll in place.
  note.set_html("<widget type=select id=list>" + rows.substr(0, 200) + "</widget>");
  batches = mirror.flushInPieces();
  ASSERT_EQ(batches.size(), 1u);
  EXPECT_EQ(find(ops(batches[0]), "more"), nullptr);
}

TEST_F(BrowserMirrorTest, ARedrawNowPublishesInTheMiddleOfTheHandler) {
  struct handler {
    static bool proc(void* tag, HELEMENT, unsigned kind, void* prms) {
      auto* self = static_cast<handler*>(tag);
      if (kind != HANDLE_BEHAVIOR_EVENT || static_cast<BEHAVIOR_EVENT_PARAMS*>(prms)->cmd != BUTTON_CLICK) return false;
      element note = element::root_element(self->hwnd).find_first("#note");
      note.set_text(u"drawn first");
      const uint64_t before = self->server->bytesPublished();
      HTMLayoutUpdateElementEx(note, REDRAW_NOW);
      self->publishedInHandler = self->server->bytesPublished() - before;
      HTMLayoutUpdateElementEx(note, REDRAW_NOW);  // nothing pending: nothing more
      self->publishedTwice = self->server->bytesPublished() - before;
      note.set_text(u"after");
      return false;
    }
    HWND hwnd;
    MirrorServer* server;
    uint64_t publishedInHandler = 0;
    uint64_t publishedTwice = 0;
  } h{hwnd, &mirror.server()};
  HTMLayoutAttachEventHandler(element::root_element(hwnd).find_first("#chk"), &handler::proc, &h);
  MirrorInput click = event(InputKind::click, idOf("#chk"));
  click.page = 2;
  click.seq = 5;
  mirror.apply(click);
  EXPECT_GT(h.publishedInHandler, 0u);
  EXPECT_EQ(h.publishedTwice, h.publishedInHandler);
  json list = ops(mirror.flush());
  const json* kids = find(list, "kids", "id", idOf("#note"));
  ASSERT_TRUE(kids) << list.dump();
  EXPECT_EQ((*kids)["k"][0]["t"], "after");
  ASSERT_TRUE(find(list, "ack")) << "the acknowledgement waits for the whole handler";
}

// What a page does with the stream, as the client script does it: acknowledgements that name this
// page raise its mark, and a value for an input it has sent a newer edit of than the mark is stale.
struct PageModel {
  PageModel(uint64_t pageNumber, uint64_t firstSeq = 1) : page(pageNumber), nextSeq(firstSeq) {}
  uint64_t page;
  uint64_t nextSeq;
  uint64_t acked = 0;
  std::map<uint64_t, uint64_t> sent;      // element -> number of the last edit sent for it
  std::map<uint64_t, std::string> shown;  // element -> value the user sees

  MirrorInput type(uint64_t win, uint64_t element, const std::string& value) {
    MirrorInput e;
    e.kind = InputKind::input;
    e.win = win;
    e.id = element;
    e.value = value;
    e.page = page;
    e.seq = nextSeq++;
    sent[element] = e.seq;
    shown[element] = value;
    return e;
  }
  void receive(const json& list) {
    for (const auto& o : list)
      if (o["op"] == "ack" && o["page"] == page && o["n"].get<uint64_t>() > acked) acked = o["n"];
    for (const auto& o : list) {
      if (o["op"] != "value") continue;
      uint64_t id = o["id"];
      if (sent.count(id) && sent[id] > acked) continue;
      shown[id] = o["v"];
    }
  }
};

TEST_F(BrowserMirrorTest, AcknowledgementsCountOnlyForThePageThatTyped) {
  const uint64_t ip = idOf("#ip");
  auto engineValue = [&] {
    element e = element::root_element(hwnd).find_first("#ip");
    return vxutf::toUtf8(e.get_value());
  };
  // The older tab has sent many events; the other one was reloaded and counts from 1 again.
  PageModel old(1, 40);
  PageModel reloaded(2);
  auto publish = [&] {
    json list = ops(mirror.flush());
    old.receive(list);
    reloaded.receive(list);
  };

  mirror.apply(reloaded.type(win(), ip, "1"));
  mirror.apply(old.type(win(), ip, "10x"));  // refused in part: the engine answers with "10"
  // The reloaded page types on before the batch answering its first edit comes in.
  MirrorInput pending = reloaded.type(win(), ip, "12");
  publish();
  EXPECT_EQ(reloaded.acked, 1u) << "the other page's number 40 is no acknowledgement of this page's edits";
  EXPECT_EQ(reloaded.shown[ip], "12") << "an out-of-date value overwrote what the user typed since";
  EXPECT_EQ(old.acked, 40u);

  mirror.apply(pending);
  publish();
  EXPECT_EQ(reloaded.acked, 2u);
  mirror.apply(reloaded.type(win(), ip, "12x"));
  publish();
  EXPECT_EQ(engineValue(), "12");
  EXPECT_EQ(reloaded.shown[ip], "12") << "the filter's verdict reaches the page that typed";
  EXPECT_EQ(old.shown[ip], "12") << "and the page that did not";
}

// A stream gets nothing before its state. An event its page sent as soon as it had its number (the size of its
// tab) can be answered before that: the state repeats every page's latest acknowledgement, so the page is not
// left waiting for it, and a value the console echoes for a field the page typed into is not taken as stale.
TEST_F(BrowserMirrorTest, TheStateRepeatsEachPagesLatestAcknowledgement) {
  const uint64_t ip = idOf("#ip");
  PageModel fresh(5);
  PageModel other(6, 30);
  mirror.apply(other.type(win(), ip, "3"));
  mirror.flush();
  mirror.apply(fresh.type(win(), ip, "1x"));
  mirror.flush();  // published before the fresh page's stream had its state: it never reaches that page
  const json state = ops(mirror.fullState());
  fresh.receive(state);
  EXPECT_EQ(fresh.acked, 1u) << state.dump();
  const json* theirs = find(state, "ack", "page", 6);
  ASSERT_TRUE(theirs) << state.dump();
  EXPECT_EQ((*theirs)["n"], 30);
  mirror.apply(fresh.type(win(), ip, "12"));
  fresh.receive(ops(mirror.flush()));
  EXPECT_EQ(fresh.acked, 2u);
  EXPECT_EQ(fresh.shown[ip], "12");
}

TEST_F(BrowserMirrorTest, ADisabledOrUnknownWindowTakesNoInput) {
  enableWindow(hwnd, false);
  mirror.flush();
  mirror.apply(event(InputKind::click, idOf("#chk")));
  EXPECT_EQ(find(ops(mirror.flush()), "state"), nullptr);
  enableWindow(hwnd, true);
  MirrorInput stranger = event(InputKind::click, idOf("#chk"));
  stranger.win = win() + 1000;
  mirror.apply(stranger);
  EXPECT_EQ(find(ops(mirror.flush()), "state"), nullptr);
  EXPECT_FALSE(element::root_element(hwnd).find_first("#chk").get_state(STATE_CHECKED));
}

// Text typed into a window that takes no input (one behind a modal window) is not taken, and the page gets the
// console's value back with the acknowledgement: the page never keeps a value the console does not hold.
TEST_F(BrowserMirrorTest, TextTypedIntoADisabledWindowIsPutBack) {
  mirror.apply(typedIntoIp("10.0.0.1", 3, 1));
  mirror.flush();
  enableWindow(hwnd, false);
  mirror.flush();
  mirror.apply(typedIntoIp("10.0.0.19", 3, 2));
  json list = ops(mirror.flush());
  const json* value = find(list, "value", "id", idOf("#ip"));
  ASSERT_TRUE(value) << list.dump();
  EXPECT_EQ((*value)["v"], "10.0.0.1");
  const json* ack = find(list, "ack");
  ASSERT_TRUE(ack) << list.dump();
  EXPECT_EQ((*ack)["n"], 2);
  EXPECT_EQ(element::root_element(hwnd).find_first("#ip").get_value(), u"10.0.0.1");
  enableWindow(hwnd, true);
}

// A key pressed on a window that a modal window went in front of meanwhile (Esc right after the click that opens
// a dialog, sent before the page drew it) reaches the window in front, with the time the user pressed it.
TEST_F(BrowserMirrorTest, AKeyForAWindowBehindAModalOneReachesTheWindowInFront) {
  CreateParams p;
  p.className = u"MirrorTestPage";
  p.title = u"Диалог";
  p.width = 100;
  p.height = 100;
  HWND dialog = createWindow(p);
  ASSERT_TRUE(dialog);
  const char html[] = "<html><body><input id=name></body></html>";
  ASSERT_TRUE(HTMLayoutLoadHtml(dialog, reinterpret_cast<const uint8_t*>(html), sizeof html - 1));
  showWindow(dialog, SW_SHOW);
  struct Seen {
    unsigned key = 0;
    int64_t madeAt = -1;
    static bool proc(void* tag, HELEMENT, unsigned group, void* prms) {
      auto& k = *static_cast<KEY_PARAMS*>(prms);
      if (group != HANDLE_KEY || k.cmd != KEY_DOWN) return false;
      static_cast<Seen*>(tag)->key = k.key_code;
      static_cast<Seen*>(tag)->madeAt = inputMadeAt();
      return true;
    }
  } inFront, behind;
  HTMLayoutWindowAttachEventHandler(dialog, &Seen::proc, &inFront, HANDLE_KEY);
  HTMLayoutWindowAttachEventHandler(hwnd, &Seen::proc, &behind, HANDLE_KEY);
  enableWindow(hwnd, false);
  MirrorInput esc = event(InputKind::keydown, idOf("#chk"));
  esc.key = "Escape";
  esc.at = 1765000000123;
  mirror.apply(esc);
  EXPECT_EQ(inFront.key, VK_ESCAPE);
  EXPECT_EQ(inFront.madeAt, 1765000000123);
  EXPECT_EQ(behind.key, 0u);
  EXPECT_EQ(inputMadeAt(), 0) << "the time stands for the input being served only";
  enableWindow(hwnd, true);
  destroyWindow(dialog);
}

// A key pressed on a dialog that has closed since (Enter right after the Esc that closes it, sent while the page
// still drew it) reaches the element focused in the window now in front, not nothing.
TEST_F(BrowserMirrorTest, AKeyForAWindowThatClosedReachesTheFocusedElementOfTheWindowInFront) {
  CreateParams p;
  p.className = u"MirrorTestPage";
  p.title = u"Диалог";
  p.width = 100;
  p.height = 100;
  HWND dialog = createWindow(p);
  ASSERT_TRUE(dialog);
  const char html[] = "<html><body><input id=name></body></html>";
  ASSERT_TRUE(HTMLayoutLoadHtml(dialog, reinterpret_cast<const uint8_t*>(html), sizeof html - 1));
  showWindow(dialog, SW_SHOW);
  const uint64_t dialogWin = windowId(dialog);
  const uint32_t field = htmlayout::node_id(element::root_element(dialog).find_first("#name"));
  ASSERT_TRUE(htmlayout::input::focus(hwnd, idOf("#chk")));
  destroyWindow(dialog);
  struct Seen {
    unsigned key = 0;
    std::u16string on;
    static bool proc(void* tag, HELEMENT, unsigned group, void* prms) {
      auto& k = *static_cast<KEY_PARAMS*>(prms);
      if (group != HANDLE_KEY || k.cmd != KEY_DOWN) return false;
      static_cast<Seen*>(tag)->key = k.key_code;
      const char16_t* id = element(k.target).get_attribute("id");
      static_cast<Seen*>(tag)->on = id ? id : u"";
      return true;
    }
  } seen;
  HTMLayoutWindowAttachEventHandler(hwnd, &Seen::proc, &seen, HANDLE_KEY);
  MirrorInput enter = event(InputKind::keydown, field);
  enter.win = dialogWin;
  enter.key = "Enter";
  mirror.apply(enter);
  EXPECT_EQ(seen.key, VK_RETURN);
  EXPECT_EQ(seen.on, u"chk");
}

// A key made while the console was busy belongs to that work: when the window it was given to has gone by the time
// it arrives, it reaches no other window (Esc given to a wizard while its writer ran, served after the wizard closed).
TEST_F(BrowserMirrorTest, AKeyMadeDuringBusyWorkForAWindowThatWentReachesNoOtherWindow) {
  CreateParams p;
  p.className = u"MirrorTestPage";
  p.title = u"Мастер";
  HWND wizard = createWindow(p);
  ASSERT_TRUE(wizard);
  showWindow(wizard, SW_SHOW);
  const uint64_t wizardWin = windowId(wizard);
  KeySeen seen;
  HTMLayoutWindowAttachEventHandler(hwnd, &KeySeen::proc, &seen, HANDLE_KEY);
  const int64_t madeDuring = inputClockNow();
  beginBusyWork();
  endBusyWork();
  destroyWindow(wizard);
  MirrorInput esc = event(InputKind::keydown, 0);
  esc.win = wizardWin;
  esc.key = "Escape";
  esc.at = madeDuring;
  mirror.apply(esc);
  EXPECT_EQ(seen.key, 0u) << "a key of the busy work reached the main window";
  MirrorInput after = esc;
  after.at = inputClockNow() + 1;
  mirror.apply(after);
  EXPECT_EQ(seen.key, VK_ESCAPE) << "a key made after the work is typed ahead as before";
}

// The close box of a window that took no input when the user gave it (a dialog held it, or it was disabled for
// long work) closes nothing when it reaches the console after the window took input again; given after, it closes.
TEST_F(BrowserMirrorTest, ACloseGivenWhileItsWindowTookNoInputClosesNothingWhenItArrivesLate) {
  closesSeen = 0;
  const int64_t madeWhileDisabled = inputClockNow();
  enableWindow(hwnd, false);
  enableWindow(hwnd, true);
  MirrorInput close = event(InputKind::close, 0);
  close.at = madeWhileDisabled - 1;
  mirror.apply(close);
  pumpMessages();
  EXPECT_EQ(closesSeen, 0);
  close.at = inputClockNow() + 1;
  mirror.apply(close);
  pumpMessages();
  EXPECT_EQ(closesSeen, 1) << "a close given while the window takes input reaches it";
}

TEST_F(BrowserMirrorTest, WheelOverALogViewReachesItsChildWindow) {
  wheelSeen = 0;
  MirrorInput wheel = event(InputKind::wheel, idOf("#log"));
  wheel.delta = 2;  // two notches down
  mirror.apply(wheel);
  EXPECT_EQ(wheelSeen, -240);
}

TEST_F(BrowserMirrorTest, AMessageBoxOfAWorkerIsShownAndAnsweredFromThePage) {
  std::atomic<int> answer{0};
  std::thread worker([&] { answer = messageBox(hwnd, u"Удалить?", u"Varnex", MB_YESNO | MB_ICONQUESTION); });
  const json* shown = nullptr;
  json list;
  for (int i = 0; i < 500 && !shown; ++i) {
    pumpMessages();  // the box disables its owner through the owner's thread
    list = ops(mirror.flush());
    shown = find(list, "box");
    if (!shown) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(shown);
  EXPECT_EQ((*shown)["text"], "Удалить?");
  EXPECT_EQ((*shown)["buttons"].size(), 2u);
  EXPECT_EQ((*shown)["dismiss"], IDNO);
  EXPECT_EQ((*shown)["icon"], 2);

  MirrorInput reply;
  reply.kind = InputKind::boxAnswer;
  reply.box = (*shown)["box"].get<uint64_t>();
  reply.answer = IDNO;
  mirror.apply(reply);
  while (answer.load() == 0) pumpMessages();
  worker.join();
  EXPECT_EQ(answer.load(), IDNO);
  EXPECT_TRUE(find(ops(mirror.flush()), "boxGone", "box", reply.box));
}

// A dialog made from a template has no page: the page draws its static texts from the window's op.
std::function<void(HWND)> insideDialog;

intptr_t templateDialogProc(HWND h, UINT msg, WPARAM, LPARAM) {
  if (msg == WM_INITDIALOG) postTask(h, [h] { insideDialog(h); });
  return 0;
}

TEST_F(BrowserMirrorTest, ATemplateDialogCarriesItsTextsInChangesAndInTheFullState) {
  DialogTemplate tmpl;
  tmpl.caption = u"Внимание";
  tmpl.width = 230;
  tmpl.height = 75;
  tmpl.fontPoints = 8;
  tmpl.items.push_back({u"Подождите <10> секунд...", 57, 17, 110, 38, true});
  tmpl.items.push_back({u"вторая", 4, 4, 40, 8, false});
  json changed, full;
  uint64_t dialogWin = 0;
  insideDialog = [&](HWND h) {
    dialogWin = windowId(h);
    changed = ops(mirror.flush());
    full = ops(mirror.fullState());
    endDialog(h, 5);
  };
  EXPECT_EQ(dialogBox(tmpl, hwnd, templateDialogProc, 0), 5);
  insideDialog = nullptr;
  ASSERT_NE(dialogWin, 0u);
  for (const json* list : {&changed, &full}) {
    const json* w = find(*list, "win", "win", dialogWin);
    ASSERT_TRUE(w) << list->dump();
    EXPECT_EQ((*w)["title"], "Внимание");
    ASSERT_TRUE(w->contains("texts")) << w->dump();
    const json& texts = (*w)["texts"];
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0]["t"], "Подождите <10> секунд...");
    // Dialog units in pixels, as the window's own size is converted.
    EXPECT_EQ(texts[0]["x"], 85);
    EXPECT_EQ(texts[0]["y"], 27);
    EXPECT_EQ(texts[0]["w"], 165);
    EXPECT_EQ(texts[0]["h"], 61);
    EXPECT_EQ(texts[0]["c"], true);
    EXPECT_FALSE(texts[1].contains("c"));
    EXPECT_EQ((*w)["pt"], 8);
    const json* main = find(*list, "win", "win", win());
    ASSERT_TRUE(main);
    EXPECT_FALSE(main->contains("texts")) << "a window with a page has no texts of its own";
  }
  json after = ops(mirror.flush());
  EXPECT_TRUE(find(after, "winGone", "win", dialogWin));
  EXPECT_FALSE(find(ops(mirror.fullState()), "win", "win", dialogWin));
}

TEST_F(BrowserMirrorTest, AFileDialogBrowsesTheServersFoldersAndTakesTheAnswer) {
  char dir[] = "/tmp/vxview-files-XXXXXX";
  ASSERT_NE(::mkdtemp(dir), nullptr);
  std::string root = dir;
  std::filesystem::create_directory(root + "/sub");
  std::filesystem::create_directory(root + "/.hidden");
  for (const char* f : {"/b.ISO", "/a.iso", "/notes.txt", "/sub/inner.iso"})
    std::fclose(std::fopen((root + f).c_str(), "w"));

  FileDialogRequest request;
  request.owner = hwnd;
  request.filters = {{u"Образ диска (*.iso)", u"*.iso"}, {u"Все файлы (*.*)", u"*.*"}};
  request.initialFolder = utf16FromUtf8(root);
  request.title = u"Открыть образ";
  request.flags = OFN_FILEMUSTEXIST;
  std::atomic<bool> done{false};
  bool chosen = false;
  std::u16string path;
  std::thread worker([&] {
    chosen = openFileDialog(request, &path);
    done = true;
  });
  auto waitForOp = [&](const char* name) {
    for (int i = 0; i < 500; ++i) {
      pumpMessages();
      json list = ops(mirror.flush());
      if (const json* o = find(list, name)) return *o;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return json();
  };
  json shown = waitForOp("file");
  ASSERT_FALSE(shown.is_null());
  EXPECT_EQ(shown["dir"], root + "/");
  EXPECT_EQ(shown["title"], "Открыть образ");
  EXPECT_EQ(shown["entries"], json::parse(R"([{"n":"sub","d":true},{"n":"a.iso"},{"n":"b.ISO"}])"))
      << "folders first, the filter applied case-free, hidden entries left out";

  MirrorInput browse;
  browse.kind = InputKind::fileAnswer;
  browse.box = shown["box"].get<uint64_t>();
  browse.answer = 3;
  browse.value = root + "/sub";
  mirror.apply(browse);
  json inSub = waitForOp("file");
  EXPECT_EQ(inSub["dir"], root + "/sub/");
  EXPECT_EQ(inSub["entries"], json::parse(R"([{"n":"inner.iso"}])"));
  browse.value = root;
  browse.index = 2;
  mirror.apply(browse);
  json all = waitForOp("file");
  EXPECT_EQ(all["filter"], 2);
  EXPECT_EQ(all["entries"].size(), 4u);

  MirrorInput missing = browse;
  missing.answer = 1;
  missing.value = root + "/nothing.iso";
  mirror.apply(missing);
  EXPECT_FALSE(waitForOp("fileError").is_null()) << "a refused answer is said in the page; the dialog stays";
  EXPECT_FALSE(done.load());

  MirrorInput ok = missing;
  ok.value = root + "/sub/inner.iso";
  mirror.apply(ok);
  while (!done.load()) pumpMessages();
  worker.join();
  EXPECT_TRUE(chosen);
  EXPECT_EQ(path, utf16FromUtf8(root + "/sub/inner.iso"));
  EXPECT_FALSE(waitForOp("boxGone").is_null());
  std::filesystem::remove_all(root);
}

TEST_F(BrowserMirrorTest, CursorAndClipboardReachThePage) {
  setCursor(loadCursor(IDC_WAIT));
  const char text[] = "192.0.2.7";
  ASSERT_TRUE(openClipboard(hwnd));
  emptyClipboard();
  setClipboardData(CF_TEXT, text, sizeof text);
  closeClipboard();
  json list = ops(mirror.flush());
  const json* cursor = find(list, "cursor");
  ASSERT_TRUE(cursor) << list.dump();
  EXPECT_EQ((*cursor)["cursor"], "wait");
  const json* clip = find(list, "clip");
  ASSERT_TRUE(clip) << list.dump();
  EXPECT_EQ((*clip)["t"], "192.0.2.7");
  setCursor(loadCursor(IDC_ARROW));
  mirror.flush();
}

TEST(MirrorText, KeyNamesAndUtf8) {
  const struct {
    const char* key;
    unsigned vk;
  } keys[] = {{"Escape", VK_ESCAPE},
              {"Enter", VK_RETURN},
              {"ArrowDown", VK_DOWN},
              {"F5", VK_F1 + 4},
              {"F12", VK_F1 + 11},
              {"s", 'S'},
              {"7", '7'},
              {"F0", 0},
              {"F99", 0},
              {"й", 0},
              {"Unidentified", 0}};
  for (const auto& k : keys) EXPECT_EQ(virtualKeyOf(k.key), k.vk) << k.key;

  EXPECT_EQ(utf16FromUtf8("Терминал"), u"Терминал");
  EXPECT_EQ(utf16FromUtf8("\xF0\x9F\x98\x80"), u"\U0001F600");
  EXPECT_EQ(utf16FromUtf8("a\xFF"
                          "b"),
            u"a\uFFFDb");
  EXPECT_EQ(utf16FromUtf8("\xED\xA0\x80"), u"\uFFFD\uFFFD\uFFFD");
  EXPECT_EQ(utf16FromUtf8("\xE2\x82"), u"\uFFFD\uFFFD");
}

// ---------------------------------------------------------------- inputs held to what their page had drawn

LRESULT closingProc(HWND h, UINT msg, WPARAM, LPARAM) {
  if (msg == WM_CLOSE) destroyWindow(h);
  return 0;
}

std::vector<std::string> inputLines;
void noteInputLine(const std::string& line) { inputLines.push_back(line); }

class MirrorDrawnTest : public BrowserMirrorTest {
 protected:
  void SetUp() override {
    BrowserMirrorTest::SetUp();
    if (!isClassRegistered(u"MirrorTestClosing")) registerClass({u"MirrorTestClosing", closingProc, 0});
    inputLines.clear();
    BrowserMirror::setInputLog(noteInputLine);
    closesSeen = 0;
  }
  void TearDown() override {
    BrowserMirror::setInputLog(nullptr);
    if (dialog && isWindow(dialog)) destroyWindow(dialog);
    BrowserMirrorTest::TearDown();
  }
  // The number of a batch the page draws now, with a change of the test's page in it.
  uint64_t drawnNow() {
    element note = element::root_element(hwnd).find_first("#note");
    note.set_text(u"drawn " + std::u16string(1, char16_t(u'a' + (++changes % 26))));
    note.update();
    return published();
  }
  // The number of the batch a flush publishes now; 0 when it publishes none.
  uint64_t published() {
    const std::string batch = mirror.flush();
    if (batch.empty()) return 0;
    return json::parse(batch)["seq"].get<uint64_t>();
  }
  // A dialog in front of the test's window, as a modal loop holds it: shown, its owner disabled.
  HWND openDialog(const char16_t* className = u"MirrorTestPage") {
    CreateParams p;
    p.className = className;
    p.title = u"Диалог";
    p.width = 100;
    p.height = 100;
    dialog = createWindow(p);
    EXPECT_TRUE(dialog);
    const char html[] = "<html><body><input id=name></body></html>";
    EXPECT_TRUE(HTMLayoutLoadHtml(dialog, reinterpret_cast<const uint8_t*>(html), sizeof html - 1));
    showWindow(dialog, SW_SHOW);
    enableWindow(hwnd, false);
    return dialog;
  }
  void closeDialog() {
    enableWindow(hwnd, true);
    destroyWindow(dialog);
  }
  MirrorInput closeBox(uint64_t saw, uint64_t forWin = 0) {
    MirrorInput close = event(InputKind::close, 0);
    close.win = forWin ? forWin : win();
    close.page = 3;
    close.seq = ++n;
    close.saw = saw;
    close.at = inputClockNow();
    return close;
  }
  HWND dialog = nullptr;
  uint64_t n = 0;
  int changes = 0;
};

// The main window's close box given while a dialog was on its way (the page had drawn the window taking input) and
// taken once the dialog was gone closes nothing: the window stopped taking input since its page drew it. Given
// once the page had drawn it taking input again, it closes; a close for the dialog, gone since, closes nothing.
TEST_F(MirrorDrawnTest, ACloseReachesItsWindowOnlyWhenItsPageHadDrawnItTakingInputAsItDoesNow) {
  const uint64_t drawnBefore = drawnNow();
  ASSERT_GT(drawnBefore, 0u);
  openDialog();
  const uint64_t dialogWin = windowId(dialog);
  const uint64_t dialogShown = published();
  ASSERT_GT(dialogShown, drawnBefore);
  closeDialog();
  const uint64_t backAgain = published();
  ASSERT_GT(backAgain, dialogShown) << "a window taking input again is published, whatever else changed";

  struct Case {
    const char* what;
    uint64_t forWin;
    uint64_t saw;
    int closes;
  } cases[] = {
      {"made before the dialog came, taken after it went", 0, drawnBefore, 0},
      {"made while the page showed the dialog", 0, dialogShown, 0},
      {"made for the dialog, gone since", dialogWin, dialogShown, 0},
      {"made once the page had drawn the window taking input again", 0, backAgain, 1},
  };
  for (const Case& c : cases) {
    closesSeen = 0;
    mirror.apply(closeBox(c.saw, c.forWin));
    pumpMessages();
    EXPECT_EQ(closesSeen, c.closes) << c.what;
  }
  ASSERT_EQ(inputLines.size(), 4u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(inputLines[i].rfind("Dropped, as ", 0), 0u) << inputLines[i];
  EXPECT_NE(inputLines[0].find("its page had not drawn its window taking input"), std::string::npos) << inputLines[0];
  EXPECT_NE(inputLines[2].find("its window is gone"), std::string::npos) << inputLines[2];
  EXPECT_EQ(inputLines[3].rfind("Given to its window: ", 0), 0u) << inputLines[3];
  // Each line says what the input was, the window it was made for, when it was made and what its page had drawn.
  EXPECT_NE(
      inputLines[3].find("close (page 3, event 4), made for window " + std::to_string(win()) + " \"Окно <теста>\""),
      std::string::npos)
      << inputLines[3];
  EXPECT_NE(inputLines[3].find("with batch " + std::to_string(backAgain) + " drawn, taken at "), std::string::npos)
      << inputLines[3];
}

// A window an input closes is told in the log with the input that closed it.
TEST_F(MirrorDrawnTest, AWindowClosedByAnInputIsLoggedWithThatInput) {
  openDialog(u"MirrorTestClosing");
  const uint64_t shown = published();
  const uint64_t dialogWin = windowId(dialog);
  mirror.apply(closeBox(shown, dialogWin));
  pumpMessages();
  EXPECT_FALSE(isWindow(dialog));
  ASSERT_EQ(inputLines.size(), 2u);
  EXPECT_EQ(inputLines[1].rfind("The window " + std::to_string(dialogWin) + " \"Диалог\" is closed by input ", 0), 0u)
      << inputLines[1];
  EXPECT_NE(inputLines[1].find(": close (page 3, event 1), made for window"), std::string::npos) << inputLines[1];
  enableWindow(hwnd, true);
}

// A key made for a window that a dialog went in front of goes to the dialog when it was typed ahead of the answer to
// the page's own earlier event (the click that opened the dialog), taken before the dialog came; made with nothing
// unanswered, or ahead of an event taken once the dialog was there, it reaches no window.
TEST_F(MirrorDrawnTest, AKeyTypedAheadOfTheEventThatChangedItsWindowGoesWhereThatEventLed) {
  struct Case {
    const char* what;
    bool clickBeforeDialog;
    bool ahead;
    bool reachesDialog;
  } cases[] = {
      {"typed ahead of the click taken before the dialog came", true, true, true},
      {"made with nothing unanswered", true, false, false},
      {"typed ahead of a click taken once the dialog was there", false, true, false},
  };
  for (const Case& c : cases) {
    const uint64_t saw = drawnNow();
    MirrorInput click = event(InputKind::click, idOf("#note"));
    click.page = 3;
    click.seq = ++n;
    click.saw = saw;
    if (c.clickBeforeDialog) mirror.take(click);
    openDialog();
    KeySeen inFront;
    HTMLayoutWindowAttachEventHandler(dialog, &KeySeen::proc, &inFront, HANDLE_KEY);
    published();
    if (!c.clickBeforeDialog) mirror.take(click);
    MirrorInput esc = event(InputKind::keydown, idOf("#chk"));
    esc.key = "Escape";
    esc.page = 3;
    esc.seq = ++n;
    esc.saw = saw;
    esc.ahead = c.ahead ? click.seq : 0;
    mirror.apply(esc);
    EXPECT_EQ(inFront.key, c.reachesDialog ? VK_ESCAPE : 0u) << c.what;
    closeDialog();
    published();
  }
}

// Busy work's result drawn and clicked at once, before the work had ended, is the user's: its page had drawn the
// batch that showed it. A click whose page had not drawn it yet is the work's, however late it comes.
TEST_F(MirrorDrawnTest, AnInputIsBusyWorksUntilItsPageDrewTheWorksResult) {
  const uint64_t drawnBefore = drawnNow();
  beginBusyWork();
  busyWorkReturned();
  EXPECT_TRUE(busyWorkUnshown());
  const uint64_t result = published();
  EXPECT_GT(result, drawnBefore) << "the batch after the work's own part goes out, empty or not";
  EXPECT_FALSE(busyWorkUnshown());
  const int64_t madeBeforeTheEnd = inputClockNow();
  endBusyWork();
  struct Case {
    const char* what;
    uint64_t drawn;
    bool busy;
  } cases[] = {
      {"its page had drawn the result", result, false},
      {"its page had not drawn the result", drawnBefore, true},
      {"it says nothing of what its page drew (dated before the end)", 0, true},
  };
  for (const Case& c : cases) {
    const InputTimeScope served(InputStamp{madeBeforeTheEnd, c.drawn, 0});
    EXPECT_EQ(inputMadeWhileBusy(), c.busy) << c.what;
  }
}

}  // namespace
}  // namespace vxview
