// Remote control of a terminal through the outside viewer "vxrc", and the stored remote-control passwords.
//
// The console starts one viewer per session, found only in its bin folder, as "vxrc -w MAINWINDOW ADDRESS" with
// two pipes for its standard input and output. The viewer asks for the password (code 2), says whether the
// terminal took it (3, 4) and sends log lines (1); the console answers "*" and the 33 bytes of the password hash,
// and ends the session with the byte 0. The hash travels only on that pipe, never in the arguments or the
// environment.
//
// Sessions are keyed by the terminal's MAC and a generation number. A reader thread per session only reads whole
// messages and posts them to the UI thread, which runs every box and window of the session and drops the
// messages of a session that has ended. A message that needs a box or window waits while a dialog is open. At
// its end a session closes its pipe ends and its viewer is reaped (killed when it does not go on its own).
// Deleting a terminal ends its session.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class terminal;

// Hands the lower layers what reaches remote control: the "vxrc:" link of the pages and the notice that a
// terminal object goes. At start-up; vxrc_start makes sure of it as well.
void vxrc_install();
// Remote control of the current terminal: a running session ends and a new one starts.
void vxrc_restartCurrent();

void vxrc_start(terminal* t);
void vxrc_close(terminal* t);
// The terminal object is going: its session ends and its held password is wiped.
void vxrc_terminalGone(terminal* t);
// At shutdown: ends every session and waits for the viewers to go.
void vxrc_shutdown();

// The steps of a session, on the UI thread.
bool vxrc_sendPassword(terminal* t);
bool vxrc_havePassword(terminal* t);
// time: the tick of the wrong-password answer, or -1.
bool vxrc_askPassword(terminal* t, std::int64_t time);

// ---- stored passwords: keys folder + MAC with "." + ".vxrcpassword" ----
std::u16string vxrc_passwordFilePath(const terminal* t);
bool vxrc_loadPassword(terminal* t);
void vxrc_savePassword(terminal* t);
bool vxrc_unlockMasterKey(terminal* t);

// For tests: running sessions, and a wait (serving the UI thread's messages) until every ended session's viewer
// has gone; false after timeoutMs.
std::size_t vxrc_runningSessions();
bool vxrc_waitForEndedViewers(int timeoutMs);
