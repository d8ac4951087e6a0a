// The single-instance guard: only one console runs on a server. The running console owns the mailslot
// "\\.\mailslot\VXCInstance"; a console started later asks its user, writes its id into that slot and waits
// in a small window until the running console has gone (its slot can then be taken over) or refuses through
// the later console's own slot "\\.\mailslot\VXC_" + id.
#pragma once

#include "platform/win/mailslot.h"

#include <cstdint>
#include <string_view>

// The single-instance slot while this console owns it, mailslot::invalid otherwise.
mailslot::Handle instance_mailslot();
// Creates "\\.\mailslot\VXCInstance" for this console; false when another console holds it.
bool instance_createMailslot();
void instance_closeMailslot();

// Starts the thread that answers later consoles; false (reported) when it cannot start: the console then
// ends with exit code 1.
bool instance_startListener();
// Ends the listener's wait and waits for the thread (a question still open stays with its own thread).
void instance_stopListener();

// Asks the user, sends the request and waits; true when this console now owns the single-instance slot.
bool instance_askRunningInstance();

// Opens an existing mailslot and writes one message; reported and false on failure.
bool writeMailslot(const char* name, const void* bytes, std::uint32_t count);

// The request a waiting console writes: its id in 1 to 4 decimal digits, 0 to 2047, nothing else. Anything
// else in the slot names no reply slot and asks no question.
bool instance_isRequest(std::string_view message);

// Tests: the running console's answer time (30000 ms) and the waiting console's limit (31000 ms).
void instance_setTimesForTests(std::uint32_t answerMs, std::uint32_t waitMs);
