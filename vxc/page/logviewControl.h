// One log as the console shows it: the lines of basic_log and the view's position in them, the painting of
// the visible part into the "loggingCtrl" window, the scrolling arithmetic, the page's scrollbar kept in
// step, and saving the log as a UTF-16 text file. UI thread only.
//
// The view index is the line drawn at the bottom of the window; -1 follows the end of the log. The moves
// work with the number of lines the last paint showed (consoleState::logviewVisibleLines).
#pragma once

#include "common/basic_log.h"
#include "platform/win/msgwin.h"
#include "platform/win/paintdc.h"

#include <cstdint>

class logviewControl : public basic_log {
 public:
  logviewControl() = default;
  ~logviewControl() override = default;

  void addLine(const char* text);
  void clear();
  void onLinesDropped() override;

  void home();
  void end();
  void lineDown();
  void lineUp();
  void pageDown();
  void pageUp();
  // The scrollbar's top value.
  void setPosition(int position);

  void paint(HWND hwnd);
  // Asks for a file name (seeded with "Varnex_<source>_<time>.txt" in the logs folder) and writes the log
  // there; true only when every write and the close succeeded.
  bool saveToFile(const char16_t* sourceName);
  // Writes the log as a UTF-16 text file to the path; true only when every write and the close succeeded.
  bool writeFile(const char16_t* path) const;

  bool sessionRunning() const { return feedMark != -1; }

  std::int32_t viewIndex = -1;

 private:
  // A move that went below the first full page lands on the last line of that page.
  void clampToFirstPage();
  // Draws the lines up from the window's bottom edge, `bottom` the lowest; returns how many were drawn.
  int drawLines(vxwin::PaintDC& dc, int bottom) const;
};

// The default file name of a saved log: the logs folder + "Varnex_" + source + "_" + local time + ".txt".
std::u16string logview_defaultFileName(const char16_t* sourceName);
