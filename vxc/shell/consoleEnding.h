// The signals that end the console write their cause to "vxc.log" before they end it.
#pragma once

// Call once, on the only thread of the process, after the log folder is set. A termination signal (SIGTERM,
// SIGINT, SIGHUP, SIGQUIT; those the console was started ignoring stay ignored) is taken by a thread of its own,
// which writes the line and then lets the signal end the process as it did before. A fatal signal (SIGSEGV,
// SIGBUS, SIGILL, SIGFPE, SIGABRT) writes its line from the handler and then ends the process with that signal.
void watchEndingSignals();
