// Input events the browser posts: decoded and checked here, on the HTTP thread, before anything of
// them reaches the UI thread's queue.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vxview {

enum class InputKind {
  click,
  dblclick,
  contextmenu,
  keydown,  // key, modifiers; id = focused element or 0
  input,    // value = the text the user now sees in the element, field = its id
  choose,   // index = chosen option of a select, or id = chosen option element
  dragstart,
  drop,    // id = dragged element, target = where it was dropped, index = its place there (-1: last)
  wheel,   // delta = lines, positive downwards
  scroll,  // y = new scroll top
  focus,
  move,        // win, x, y
  resize,      // win, w, h
  close,       // win: the panel's close button
  boxAnswer,   // box, answer = the button id
  fileAnswer,  // box = the file dialog, answer 1 (value = the path), 2 (cancel) or 3 (show the folder
               // in value, through filter number index)
  viewport,    // w, h of the browser window
  geometry,    // win, rects: where the browser laid elements out (root-relative content boxes)
  release,     // id: the main button let go over the element (a splitter the user moved)
  settle,      // nothing: acknowledged once what the page's earlier events set off has run and is published
};

// One element's content box as the browser laid it out, relative to the page's root.
struct ElementRect {
  uint64_t id = 0;
  int x = 0, y = 0, w = 0, h = 0;
};

inline constexpr size_t maxGeometryRects = 256;

struct MirrorInput {
  InputKind kind = InputKind::click;
  uint64_t win = 0;
  uint64_t id = 0;
  uint64_t target = 0;
  uint64_t box = 0;
  int x = 0, y = 0, w = 0, h = 0;
  int delta = 0;
  int index = -1;
  int answer = 0;
  uint64_t seq = 0;   // the page's number for the event, acknowledged in the batch that follows it
  uint64_t page = 0;  // which page sent it: the number its event stream was given; 0 before it has one
  // A key or click: how long the page held it before its request was made, in ms; -1: not said.
  int age = -1;
  // A key or click: when the page reckons it was made on the console's input clock ("at"), from the clock the
  // console stamps on its stream; 0: not said. Never later than when it was made, as the page reckons it.
  int64_t saidAt = 0;
  // When the user made it, on vxwin::inputClockNow's clock, as the server dates it (see MirrorServer); 0: not said.
  int64_t at = 0;
  // What the user saw when making it: the last batch of the stream its page had drawn ("saw"); 0: not said. The
  // console gives the input to the window it was made for (`win`) only when that page had drawn the window taking
  // input as it does now.
  uint64_t saw = 0;
  // The page's number of its earliest event still unanswered when this one was made ("ahead"; 0: none): a key
  // typed ahead of what that event would show goes where it led.
  uint64_t ahead = 0;
  bool ctrl = false, shift = false, alt = false;
  std::string key;    // KeyboardEvent.key as the browser names it ("Escape", "a", "ArrowDown")
  std::string value;  // UTF-8
  std::string field;  // input: the element's id as the page knows it (empty when it has none)
  std::vector<ElementRect> rects;
  // click, dblclick, contextmenu: the element's ancestors in the page, nearest first. The console had replaced
  // the element when its content changed meanwhile (a terminal's row made again by its hello): the action goes
  // to the nearest of them still there, as a desktop's click goes to what is under the pointer.
  std::vector<uint64_t> up;
};

inline constexpr size_t maxClickAncestors = 32;
// The longest a page may say it held an event (ms): a day.
inline constexpr int maxInputAge = 24 * 60 * 60 * 1000;
// The largest time on the input clock a page may give ("at"): what a browser's double holds exactly.
inline constexpr int64_t maxInputClock = (int64_t{1} << 53) - 1;

inline constexpr size_t maxInputBody = 16 * 1024;
inline constexpr size_t maxInputValue = 8 * 1024;

// Decodes one posted event. Refuses anything that is not exactly an event of a known kind with its
// fields in range: `why` then says what was wrong (for the answer and the log, never shown as markup).
bool decodeInput(std::string_view body, MirrorInput& out, std::string* why = nullptr);

// The event kind's name as the page sends it ("click", "close").
std::string_view inputKindName(InputKind kind);

// When the user made a key or click, on the input clock, for its request taken at `now` (0: it says nothing).
// `now` less the age is never before it was made, but late by the time the request spent on its way and in the
// queue, which on a loaded machine is a few hundred ms: an input made in busy work's last moments would be dated
// after the work. The page's own reckoning ("at") is never after it was made, unless the page's clock ran apart
// from ours: the earlier of the two is taken, the reckoning only where it can be true (not after `now`, not over
// a day before it).
int64_t inputDate(const MirrorInput& event, int64_t now);

}  // namespace vxview
