// The boot services' log link: the console serves the named pipe "\\.\pipe\varnex_configurator",
// each connected service sends its log lines (and the terminals it sees) as pipe messages, and the
// console wakes the services once by writing "8" into their logging mailslots.
//
// Pipe message: u16 sender code (little-endian), then either log text (not NUL-ended) or, for code
// 50, a 6-byte MAC; 4 to 2000 bytes. One connection carries the log of one sender.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/MAC.h"
#include "platform/win/msgwin.h"
#include "platform/win/pipe.h"

// WM_APP+0 (sent to the main window): the log pipe server died; the console ends.
inline constexpr vxwin::UINT WM_VXC_LISTENER_DIED = vxwin::WM_APP + 0;
// WM_APP+1 (posted to the logging window): lParam is a logRecord from vxMalloc; the receiver frees it
// with vxFree (and so does the drop function when the window is gone).
inline constexpr vxwin::UINT WM_VXC_LOG_RECORD = vxwin::WM_APP + 1;

// A kind-1 log record: [0] kind 1, [1] the sender code's low byte (255: not known yet), [2..5] 0,
// then the text and a NUL.
inline constexpr std::uint8_t logRecordServiceLine = 1;
inline constexpr std::size_t logRecordTextOffset = 6;
inline constexpr std::uint16_t senderTerminalSeen = 50;

namespace serversLog {

inline constexpr const char* pipeName = "\\\\.\\pipe\\varnex_configurator";
inline constexpr std::uint32_t maxInstances = 8;
inline constexpr std::uint32_t minMessage = 4;
inline constexpr std::uint32_t maxMessage = 2000;
inline constexpr std::uint32_t readBuffer = 4096;

struct serviceMailslot {
  const char* name;
  std::uint16_t senderCode;
};
// In the order they are woken.
extern const serviceMailslot serviceMailslots[4];

// Where the records go. The main window gets WM_APP+0 and WM_APP+11; the logging window WM_APP+1.
// Either may be null (then nothing is delivered: a record is freed, a MAC is freed).
void setMainWindow(HWND hwnd);
void setLoggingWindow(HWND hwnd);
HWND mainWindow();
HWND loggingWindow();

// Starts the pipe server thread; a thread that cannot start is reported, shown and ends the program.
void start();
// Ends the server thread's wait and lets it go (readers end with their clients). For tests and a
// clean shutdown; start() may be called again afterwards.
void stop();

void serverThread();
void clientThread(vxpipe::handle instance);

// What a reader knows of its connection: the sender code, -1 until the first text message.
struct connectionState {
  int code = -1;
};
// Handles one message of a connection (posts its record or terminal report); false when the
// connection must end, its refusal record already posted.
bool handleMessage(connectionState& state, const std::uint8_t* message, std::uint32_t length);

void postText(std::uint16_t senderCode, const std::uint8_t* text, std::size_t n);
void postFormatted(std::uint16_t senderCode, const char* format, ...) __attribute__((format(printf, 2, 3)));
void postTerminalSeen(const MAC* mac);
void postThreadDied();
bool wakeService(const char* mailslotName);

}  // namespace serversLog
