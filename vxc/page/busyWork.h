// Work that holds the UI thread for long while the page is still served: a boot-media writer, the boot CD
// image's tool, the utilities' waits (a folder's opener, the update images, the DHCP server search, a service's
// start or stop). What the user did meanwhile belongs to the work, however late it reaches the console.
#pragma once

#include "platform/win/msgwin.h"

#include <cstdint>
#include <functional>

namespace busyWork {

// Runs work. A window given is disabled meanwhile (the page veils it and the mirror drops its input). What the
// console took while it ran and has not served yet (nothing is served while a tool's output is flushed) is
// served before the work counts as ended, so that it is refused as the work's rather than acting after it.
bool run(const std::function<bool()>& work, HWND disable = nullptr);

// Whether work runs now.
bool running();
// Whether the input being served belongs to work: given while it ran, or made (vxwin::inputMadeAt) before the
// last one ended. Keys, clicks and the close box that are the work's are refused.
bool inputNow();
// When the last work ended, on the input clock (vxwin::inputClockNow); 0 before any.
std::int64_t endedAt();

}  // namespace busyWork
