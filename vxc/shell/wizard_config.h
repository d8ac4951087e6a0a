// Settings and log from the terminal whose remote-desktop session the console runs in.
//
// Over the session's virtual channel the console asks (u32 9) and the terminal answers: its identification
// (10, MAC, version text ending at "#" or NUL), the settings its setup wizard produced (text messages, ended
// by the 2-byte message 11 x), and, asked with 0xBE, its log (0xEB, the log hello, text chunks, a 1-byte end).
// The user may store the settings into that terminal's "config.vxc"; the log joins the terminal's log.
#pragma once

#include <cstdint>

class vChannel;

// One whole exchange; run by the main window's caption timer. Does nothing while an exchange runs already
// (its message boxes run the timer again).
void wizardConfig_check();
// Waits (at most 3000 ms) for the identification and fills the caption state; the MAC also into mac.
bool wizardConfig_parseRequest(vChannel& channel, std::uint8_t (&mac)[6]);
// Asks for the terminal's log and copies it into the log of the terminal with that MAC.
void wizardConfig_readChannel(vChannel& channel, const std::uint8_t (&mac)[6]);

// Bounds of one exchange: a terminal that never stops sending settings or log must not hold the console.
inline constexpr std::uint32_t wizardConfigMaxSettings = 65536;  // characters
inline constexpr std::uint32_t wizardConfigMaxLog = 8u << 20;    // bytes
inline constexpr std::uint32_t wizardConfigMaxMs = 60000;        // settings and log, each

// Tests: the run's state as at start (log taken, the wrong-version line not written yet), and the time bound.
void wizardConfig_resetForTests();
void wizardConfig_setTimeBoundForTests(std::uint32_t ms);
