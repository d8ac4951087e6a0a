// Painting of child windows (the log view): a recording device context. A window paints between
// beginPaint and endPaint; what it drew (text runs with their colours, filled rectangles) is kept as the
// window's last paint and handed to the observers, and the browser mirror draws it in the hosting element.
// Character metrics are fixed: every character is kCharWidth wide and kLineHeight high.
#pragma once

#include "platform/win/msgwin.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vxwin {

using COLORREF = uint32_t;  // 0x00BBGGRR, as the platform packs it
constexpr COLORREF rgb(uint8_t r, uint8_t g, uint8_t b) {
  return static_cast<COLORREF>(r) | (static_cast<COLORREF>(g) << 8) | (static_cast<COLORREF>(b) << 16);
}

inline constexpr int32_t kCharWidth = 8;
inline constexpr int32_t kLineHeight = 13;
// Pixels per logical inch of every device context: a 10-point font is 13 pixels high.
inline constexpr int32_t kLogPixelsY = 96;

struct Font {
  std::u16string face;  // "Lucida Console"
  int32_t height = 0;   // logical units; negative = character height, as the platform takes it
  uint32_t charset = 0;
  uint32_t pitchAndFamily = 0;
  bool operator==(const Font&) const = default;
};

struct TextRun {
  int32_t x = 0, y = 0;  // top-left of the run
  std::u16string text;
  COLORREF textColour = 0;
  COLORREF backColour = 0xFFFFFF;
  Font font;
  bool operator==(const TextRun&) const = default;
};
struct FillRun {
  Rect rect;
  COLORREF colour = 0;
  bool operator==(const FillRun&) const = default;
};
using PaintOp = std::variant<TextRun, FillRun>;

struct PaintRecord {
  Rect client;   // the client rectangle when painted
  Rect invalid;  // the part that was to be painted
  std::vector<PaintOp> ops;
  // What one turn of the wheel would show, drawn after the view by a window that moves by the wheel (empty when
  // a turn would not move it): away from the user (up) and toward the user (down). The platform shows only the
  // view; the browser's page shows a turn's drawing at once, while the console takes the turn and paints anew.
  std::vector<PaintOp> wheelUp;
  std::vector<PaintOp> wheelDown;
  // What the control `endControl` (a page element's id) shows when clicked: the view at its last line (empty when
  // the view is there). The page shows it at once too, as it shows a turn.
  std::vector<PaintOp> toEnd;
  uint32_t endControl = 0;
  uint64_t sequence = 0;  // grows with every paint of any window
};

class PaintDC {
 public:
  COLORREF setTextColor(COLORREF c);  // return the previous colour
  COLORREF setBkColor(COLORREF c);
  Font selectFont(const Font& font);
  // Where textOut and fillRect draw: the view (from beginPaint on), what a turn of the wheel would show, or what
  // the control named by `endShownBy` would show.
  enum class Drawing { view, wheelUp, wheelDown, toEnd };
  void drawFor(Drawing drawing) { drawing_ = drawing; }
  void endShownBy(uint32_t control) { record_.endControl = control; }
  bool textOut(int32_t x, int32_t y, std::u16string_view text);
  bool fillRect(const Rect& rect, COLORREF colour);
  // Width and height of the text in the fixed metrics.
  Point textExtent(std::u16string_view text) const;
  Rect clientRect() const { return record_.client; }
  const PaintRecord& record() const { return record_; }

 private:
  friend class PaintAccess;
  std::vector<PaintOp>& target();
  PaintRecord record_;
  Drawing drawing_ = Drawing::view;
  COLORREF text_ = 0;
  COLORREF back_ = 0xFFFFFF;
  Font font_;
};

// Null when the window is invalid or belongs to another thread. Validates the window.
PaintDC* beginPaint(HWND hwnd);
// Publishes the record as the window's last paint and frees the device context.
bool endPaint(HWND hwnd, PaintDC* dc);
// The last finished paint of a window (an empty record with sequence 0 when it never painted).
PaintRecord lastPaint(HWND hwnd);

}  // namespace vxwin
