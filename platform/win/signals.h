// The signals that end the process: the termination signals a user or the system sends (SIGTERM, SIGINT,
// SIGHUP, SIGQUIT) and the fatal ones of a fault (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT). The caller says
// what is noted when one comes; this layer takes the signal and then lets it end the process as it would have.
#pragma once

#include <cstddef>

namespace vxsig {

// "SIGTERM" and so on for the signals above, "signal" for any other. Safe in a signal handler.
const char* name(int sig);

// Takes the termination signals on a thread of its own: noted(sig) runs there, then the signal ends the
// process with its default action. A signal the process was started ignoring stays ignored. Call on the only
// thread of the process: the signals are blocked in it, and the threads started later inherit that mask (the
// process's children start with an empty mask and their defaults). False, with nothing left blocked, when the
// mask could not be set or the thread could not be started.
bool watchTermination(void (*noted)(int sig));

// A fatal signal runs noted(sig) in its handler and then ends the process with that signal. noted may only do
// what is safe in a signal handler: no lock, no allocation (writeFromHandler is). errno is kept for the
// interrupted code.
void catchFatal(void (*noted)(int sig));

// For a signal handler: appends the bytes to the file at path (made with mode 0644 when missing), or writes
// them to standard error when path is empty. No lock, no allocation; a failure is not told.
void writeFromHandler(const char* path, const char* text, std::size_t size);

}  // namespace vxsig
