// The console's start-up and shutdown, its main window "RARodoveMain" with the window procedure, the four
// timers and the private messages, and the browser mirror that shows every window.
#pragma once

#include "platform/win/msgbox.h"
#include "platform/win/msgwin.h"

#include <cstdint>
#include <string>

class terminal;

struct consoleStartOptions {
  // Answers message boxes while no main window exists (start-up errors): installed at start and removed
  // once the main window is there. Null leaves whatever responder the caller installed.
  vxwin::MessageBoxResponder* boxesBeforeWindow = nullptr;
  // Called once with the address to open, after the mirror listens.
  void (*announceUrl)(const std::string& url) = nullptr;
  // The program sets it: termination and fatal signals write their cause to the log (watchEndingSignals).
  bool watchSignals = false;
};

// The whole run: 0 normal end, 1 broken installation, 2 a window class refused, 3 no main window.
int vxcMain(const consoleStartOptions& options);

vxwin::LRESULT mainWndProc(HWND hwnd, vxwin::UINT msg, vxwin::WPARAM wParam, vxwin::LPARAM lParam);
std::uint16_t MyRegisterClass();
bool InitInstance(int showCommand, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height);
void saveMainWindowPosition();
void closeVxrcWindows();

// The main window's geometry as start-up reads it: the stored values, the minimum size and the monitor rule.
struct mainGeometry {
  std::int32_t x = vxwin::CW_USEDEFAULT, y = 0, width = vxwin::CW_USEDEFAULT, height = 0;
};
mainGeometry readMainGeometry();

terminal* onTerminalSeen(const std::uint8_t mac[6]);
void updateVersionCaption();
std::u16string versionCaptionText();

// Tests: the main window refuses its creation (WM_CREATE answers -1).
void refuseMainWindowCreationForTests(bool refuse);

// The message boxes of a console that has no window yet: asked on the controlling terminal when standard
// input is one, otherwise the text goes to standard error and the box takes its default answer.
class terminalMessageBoxes : public vxwin::MessageBoxResponder {
 public:
  std::optional<int> respond(const vxwin::MessageBoxInfo& box) override;
};
