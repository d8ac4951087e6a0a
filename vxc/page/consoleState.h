// The console's user-interface state on the UI thread: what the shell and the editors share. One object
// for the run, made before the main window; only the UI thread reads or writes it.
#pragma once

#include <cstdint>

class terminal;

struct consoleState {
  // 0 terminals mode, 1 tools mode; set before the main page is rebuilt.
  int consoleMode = 0;
  // The utility page shown in tools mode (0 to 17); tools mode opens on the last one shown.
  int currentUtility = 1;
  // The shown editor tab: 0 templates, 1 video, 2 workplace 1, 3 workplace 2, 4 text, 5 DHCP, 6 logs,
  // 7 no configuration.
  int shownEditorTab = 0;
  // True exactly while the monitor-2 workplace tab is shown (editor ids then carry "M2_").
  bool editingMonitor2 = false;

  // Unsaved changes of the current terminal's panes.
  bool configModified = false;
  bool textConfigModified = false;
  bool dhcpPaneModified = false;
  bool screensModified = false;
  bool m2ScreensModified = false;
  bool hostNameModified = false;

  // The log the logging window paints: 0 the current terminal's, 1 TFTP, 2 DHCP, 3 HTTP, 4 HTTPS.
  int shownLog = 0;
  // Lines the last paint of the log view showed; the scroll moves page by this many.
  int logviewVisibleLines = 0;
  // Set by every paint of the log view, cleared by the throttled invalidation: at most one is pending.
  bool loggingRepaintArmed = true;

  // Width of the terminal list column ("terminalswidth"), read at start and written at the end.
  std::int32_t terminalsWidth = 300;

  // The terminal whose remote-desktop session the console runs in: its version text (empty: none)
  // and MAC, filled by the settings exchange over the virtual channel.
  char rdpTerminalVersion[16] = {};
  std::uint8_t rdpTerminalMac[6] = {};

  // The groups editor has unsaved changes.
  bool groupsChanged = false;
  // Ticked terminal rows of the versions page.
  std::int32_t tickedTerminals = 0;
};

consoleState& console();

// The terminal shown in the main window's panes; null while none is selected.
extern terminal* currentTerminal;
