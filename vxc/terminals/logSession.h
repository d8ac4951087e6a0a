// A terminal's log hello and the log session over TCP port 779.
//
// The hello: u32 version length (0 to 16) and the version text ending in NUL; the name (u32 length up to 32,
// bytes ending in NUL); the MAC; then items until the end: 1 u32 value, 5 u8 platform code, 7 a 64-byte
// Ed25519 signature over every byte before its type byte (more items may follow).
//
// The session: u32 hello length (1 to 127) and the hello, then messages until the terminal closes the
// connection: u8 type, u32 length (below 52428800), that many bytes; type 1 is log text.
#pragma once

#include "common/MAC.h"

#include <cstdint>

class terminal;
class terminalID;

// Result codes of readVX5Hello: 0 the hello is good, otherwise the check that failed.
enum vx5HelloResult : int {
  helloOk = 0,
  helloBadVersionField = 415,
  helloBadVersionText = 418,
  helloBadName = 423,
  helloNoMac = 426,
  helloOtherMac = 444,
  helloShortItem1 = 457,
  helloShortItem5 = 462,
  helloShortSignature = 467,
  helloBadSignature = 478,
  helloUnknownItem = 488,
};

// Checks the hello against the record the console holds for the terminal (its MAC and address are read, its
// "isvarnex" mark set by a good signature); with store set the hello's facts go into the record. The record's
// changed facts are written to its folder either way.
int readVX5Hello(const std::uint8_t* data, std::uint32_t length, terminalID& record, bool store);

// Starts a log session with the terminal on a thread of its own; the log pane's start button stays disabled
// until it ends (vxapp::msgLogSessionEnded). False when one runs already or the thread cannot start.
bool logSession_start(terminal* t);
// The session itself, on the calling thread, with a heap copy of the terminal's record that it frees.
void logSession_run(terminalID* record);

// The log pane's start button: disables itself and starts the current terminal's log session.
void disableLogStartButton();
// The end of a session (vxapp::msgLogSessionEnded): frees the MAC, the terminal's log has no session any more
// and, when it is shown, the start button is enabled again.
void logging_onSessionEnded(std::uint8_t* mac);

// Tests: the TCP port of the session (779) and the longest silence of the terminal before the session ends.
void logSession_setPortForTests(std::uint16_t port);
void logSession_setIdleLimitForTests(int seconds);
