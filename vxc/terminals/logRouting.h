// The routing of log records: the services' logs and each terminal's log, and the records that the log pipe
// readers and other threads post to the logging window (vxc/page/logWindow), which shows the selected log.
//
// A record is a block from vxMalloc that the routing frees:
//   kind 1, a service's line: [0] 1, [1] source (1 a terminal's syslog, 2 TFTP, 3 DHCP, 4 HTTP, 5 HTTPS),
//           [2..5] the IPv4 address of the terminal the line came from (source 1 only), text from [6];
//   kind 2, a terminal's text: [0] 2, [1..6] the terminal's MAC, text from [7];
// the text is UTF-8 or Windows-1251 and ends with a NUL.
#pragma once

#include "common/MAC.h"
#include "vxc/page/consoleState.h"
#include "vxc/page/logWindow.h"
#include "vxc/page/logviewControl.h"

#include <cstdint>

// The four service logs: TFTP, DHCP, HTTP, HTTPS (records of sources 2 to 5).
extern logviewControl tftpLog, dhcpLog, httpLog, httpsLog;

// Registers the logging window's class "loggingCtrl", showing the selected log and routing the records
// posted to it; the class atom, 0 on failure.
std::uint16_t LoggingRegisterClass();

// The log the logging window shows.
void logging_setShownLog(shownLogNumber selector);
// The shown log; null (and an internal-error line) without a current terminal for the terminal's log or for a
// bad selector.
logviewControl* logging_currentLog();

// Post a kind-2 record for the terminal with that MAC; any thread.
void logging_postTerminalText(const MAC& mac, const char* text, std::uint32_t length);
void logging_postTerminalWideText(const MAC& mac, const char16_t* text);

// Routes one record and frees it.
void logging_onRecord(std::uint8_t* record);
// Appends to the log and, when it is the shown one, runs the throttled repaint.
void logging_addLine(logviewControl* log, const char* text);
void logging_saveCurrentLog();

// "[" address or MAC "]" at the start of a line: true when the bracket text names a terminal (an IPv4
// address other than 127.0.0.1, or a valid MAC of 17 characters with ":"); the address (0 for a MAC), the
// MAC (zero for an address) and the length of the bracket text.
bool parseLogLinePrefix(const char* line, std::uint32_t* address, MAC* mac, int* length);
// True when the line was a reread notice (handled: the terminal reloaded or created).
bool logging_onReread(const char* line);
// A service line (modified in place: the bracket text becomes the service's name) to the terminal it names.
void logging_routeServiceLine(char* line, const char* serviceName);
void logging_routeSyslogLine(std::uint32_t address, const char* text);

// What a reread of the current terminal brings up to date besides its row (the editor's DHCP pane and version
// select): the shell hands it in at start-up; nothing while none is set.
void setCurrentTerminalReloadedHook(void (*reloaded)());
