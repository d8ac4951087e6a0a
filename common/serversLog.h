// The boot services' log link: the console serves the named pipe "\\.\pipe\varnex_configurator",
// each connected service sends its log lines (and the terminals it sees) as pipe messages, and the
// console wakes the services once by writing "8" into their logging mailslots.
//
// Pipe message: u16 sender code (little-endian), then either log text (not NUL-ended) or, for code
// 50, a 6-byte MAC; 4 to 2000 bytes. One connection carries the log of one sender.
#pragma once

#include "common/MAC.h"
#include "common/consoleMessages.h"
#include "platform/win/msgwin.h"
#include "platform/win/pipe.h"

#include <cstddef>
#include <cstdint>

// Records go to the windows of common/consoleMessages.h: the main window gets vxapp::msgListenerDied and
// vxapp::msgTerminalSeen, the logging window vxapp::msgLogRecord (lParam a record from vxMalloc that the
// receiver frees with vxFree, and so does the drop function when the window is gone). Either window may be
// null: then nothing is delivered and the record or MAC is freed.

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

// Starts the pipe server thread; a thread that cannot start is reported, shown and ends the program.
void start();
// Ends the server thread's wait and lets it go (readers end with their clients). For tests and a
// clean shutdown; start() may be called again afterwards.
void stop();

void serverThread();
void clientThread(vxpipe::Handle instance);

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
