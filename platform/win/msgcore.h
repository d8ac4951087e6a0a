// Internal seams between the files of the message layer; not for callers outside platform/win.
#pragma once

#include "platform/win/uiobserver.h"

#include <cstddef>
#include <cstdint>
#include <functional>

namespace vxwin::detail {

// Calls fn for every registered observer, outside the layer's locks.
void forEachObserver(const std::function<void(UiObserver&)>& fn);
// How many observers are registered (none: nobody can show a box).
size_t observerCount();
// True when the calling thread runs a message queue (it created a window or asked for messages).
bool threadHasQueue();
// Makes a nested loop of that thread look at its condition again.
void wakeThread(uint32_t threadId);
// Disables the top-level window of `owner` for the time of a box; returns what to re-enable (or null).
HWND disableOwnerFor(HWND owner);

}  // namespace vxwin::detail
