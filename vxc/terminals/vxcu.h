// The console's side of the terminal announce protocol: one listener thread on UDP port 779 that
// records what each accepted hello reports in the terminal's folder and tells the main window
// (WM_APP+11), and the request byte broadcast at start and by the main window's minute timer.
#pragma once

#include "common/consoleMessages.h"
#include "common/vxc_protocol.h"
#include "platform/win/msgwin.h"

#include <cstddef>
#include <cstdint>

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
// Records the facts of a checked hello, which came from sourceAddress, in its terminal's folder and tells the
// main window (sent). A terminal whose folder says it is genuine ("isvarnex") takes facts only from signed
// hellos: an unsigned one for it is refused whole (nothing written, the main window not told).
void vxcu_recordHello(const vxcHello& hello, std::uint32_t sourceAddress);
// The listener thread's body; never returns.
void vxcu_listenThread();

// Faults of hellos (a refused hello, a fact not taken, a hello dropped behind a backlog) are told in vxc.log per
// source address: the first at once, then at most one line every vxcuFaultReportMs (vxwin's clock) with how
// many came meanwhile and the last one's cause. Sources past the first vxcuFaultSources that are still being
// told are counted together in one more line a period, so a flood costs a bounded number of lines and of
// memory whatever addresses it comes from.
inline constexpr std::int64_t vxcuFaultReportMs = 5000;
inline constexpr std::size_t vxcuFaultSources = 32;
// Writes the lines whose period is over for sources that have gone quiet (the request timer calls it too).
void vxcu_reportDueFaults();
// Tests: forgets every source and what it still had to tell.
void vxcu_forgetFaults();

// Consecutive receive failures after which the listener rests before it tries again, and for how long.
inline constexpr int vxcuFailuresBeforePause = 16;
inline constexpr int vxcuPauseMs = 200;
