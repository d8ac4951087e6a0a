// The console's user-interface state on the UI thread: what the shell and the editors share. One object
// for the run, made before the main window; only the UI thread reads or writes it.
#pragma once

#include <cstdint>

class terminal;

// The console's modes by the numbers the main page's mode buttons carry (the boot-media buttons carry one the
// console never takes, so they are never drawn as the current mode).
enum consoleModeNumber : std::int32_t { terminalsMode = 0, toolsMode = 1, bootMediaButtonsMode = 2 };

// The utility pages of tools mode by their numbers (the list's "utilityID"; 14 is no page).
enum utilityNumber : std::int32_t {
  cdBootUtility = 0,
  passwordStoreUtility = 1,
  setupPasswordUtility = 2,
  tftpServiceUtility = 3,
  httpServiceUtility = 4,
  httpsServiceUtility = 5,
  dhcpServiceUtility = 6,
  interfacesUtility = 7,
  dhcpRangesUtility = 8,
  ignoreListUtility = 9,
  secondDhcpUtility = 10,
  hiddenTerminalsUtility = 11,
  speedTestUtility = 12,
  versionsUtility = 13,
  groupsUtility = 15,
  httpBootUtility = 16,
  updateImagesUtility = 17,
};

// The editor's tabs by the numbers shownEditorTab gives them.
enum editorTabNumber : std::int32_t {
  templatesTab = 0,
  videoTab = 1,
  screensTab = 2,
  m2ScreensTab = 3,
  textTab = 4,
  dhcpTab = 5,
  logsTab = 6,
  noConfigTab = 7,
};

// The log the logging window paints.
enum shownLogNumber : std::int32_t {
  terminalLogShown = 0,
  tftpLogShown = 1,
  dhcpLogShown = 2,
  httpLogShown = 3,
  httpsLogShown = 4,
};

struct consoleState {
  // Set before the main page is rebuilt.
  consoleModeNumber consoleMode = terminalsMode;
  // The utility page shown in tools mode; tools mode opens on the last one shown. A number no page has shows
  // "ERROR".
  utilityNumber currentUtility = passwordStoreUtility;
  // The shown editor tab (an editorTabNumber).
  editorTabNumber shownEditorTab = templatesTab;
  // True exactly while the monitor-2 workplace tab is shown (editor ids then carry "M2_").
  bool editingMonitor2 = false;

  // Unsaved changes of the current terminal's panes.
  bool configModified = false;
  bool textConfigModified = false;
  bool dhcpPaneModified = false;
  bool screensModified = false;
  bool m2ScreensModified = false;
  bool hostNameModified = false;

  // The log the logging window paints.
  shownLogNumber shownLog = terminalLogShown;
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
