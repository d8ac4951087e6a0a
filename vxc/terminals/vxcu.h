// The console's side of the terminal announce protocol: one listener thread on UDP port 779 that
// records what each accepted hello reports in the terminal's folder and tells the main window
// (WM_APP+11), and the request byte broadcast at start and by the main window's minute timer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/consoleMessages.h"
#include "common/vxc_protocol.h"
#include "platform/win/msgwin.h"

// Each accepted hello is told to the main window with vxapp::msgTerminalSeen (common/consoleMessages.h).

// Binds the listener socket, starts the listener thread and sends the first request. Once per run.
void vxcu_start();
// Sends the request byte to 255.255.255.255 and to each interface's broadcast address (port 779), each
// interface whatever the limited broadcast gave. A refused limited broadcast is logged once until one goes
// out again. True when the request went out anywhere.
bool vxcu_broadcastRequest();
// Handles one received datagram whose first byte is 2: checks it, records its facts and tells the main
// window, before it returns.
void vxcu_onAnnounce(const std::uint8_t* data, std::size_t length, std::uint32_t sourceAddress);
// Records the facts of a checked hello in its terminal's folder and tells the main window (sent).
void vxcu_recordHello(const vxcHello& hello);
// The listener keeps each terminal's facts between hellos while its folder does not change; tests that
// change a folder's files in place (not as a writer of this system does) forget them first.
void vxcu_forgetKnownFolders();
// The listener thread's body; never returns.
void vxcu_listenThread();

// Where hellos and requests go (779 in the product). Tests and benchmarks in a private network
// namespace may move it; set before vxcu_start.
void vxcu_setPort(std::uint16_t port);
// Consecutive receive failures after which the listener rests before it tries again, and for how long.
inline constexpr int vxcuFailuresBeforePause = 16;
inline constexpr int vxcuPauseMs = 200;
