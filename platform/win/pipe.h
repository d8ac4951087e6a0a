// Named pipes: message-mode, duplex, local only.
//
// "\\.\pipe\NAME" is an AF_UNIX stream socket at $VARNEX_RUN/pipe/NAME. Each message travels as a
// 4-byte little-endian length and its bytes, so an empty message is told from a closed peer. All
// instances of a name in this process share one listening socket; the process holds an flock on
// NAME.lock while any instance lives, so a second process cannot serve the same name. When the last
// instance closes, the socket file and the lock file go (mailslot::releaseName).
//
// Who may connect: the runtime folder and its pipe folder are private to the console's user (0700),
// and every accepted client is checked with SO_PEERCRED: root or the console's own user. Any other
// peer is closed at once, handed to the refusal hook, and the wait goes on.
//
// Results are the Windows error numbers the callers report.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace vxpipe {

using Handle = std::intptr_t;  // opaque; never 0, -1 when invalid
inline constexpr Handle invalid = -1;

inline constexpr int errFileNotFound = 2;
inline constexpr int errAccessDenied = 5;
inline constexpr int errInvalidHandle = 6;
inline constexpr int errNotEnoughMemory = 8;
inline constexpr int errBrokenPipe = 109;
inline constexpr int errInvalidName = 123;
inline constexpr int errPipeBusy = 231;
inline constexpr int errNoData = 232;
inline constexpr int errMoreData = 234;
inline constexpr int errPipeConnected = 535;

// ---- server side ----
// A new instance of the pipe. errPipeBusy when maxInstances instances of the name exist already.
Handle create(std::string_view name, std::uint32_t maxInstances, int* error = nullptr);
// Waits for a client on the instance (no time limit). Peers that may not speak are refused and
// passed over. False with errInvalidHandle when the instance is closed meanwhile.
bool connect(Handle h, int* error = nullptr);
// For tests: called by connect() once it has found its instance and before it waits, so that a test can close
// the instance at that moment. Null outside tests.
extern void (*connectFoundForTests)(Handle h);
// Waits until fewer than maxInstances instances of the name exist, at most timeoutMs; true if so.
bool waitFreeInstance(std::string_view name, std::uint32_t maxInstances, std::uint32_t timeoutMs);
// Instances of the name alive in this process, connected or waiting.
std::uint32_t instanceCount(std::string_view name);

// ---- client side ----
// Connects to the pipe: errFileNotFound when no server has it, errPipeBusy when it takes no more.
Handle open(std::string_view name, int* error = nullptr);

// ---- both sides ----
// One whole message. A message longer than size: its first size bytes are copied, the rest is
// dropped, got = size and the result is false with errMoreData. A closed peer: errBrokenPipe.
bool read(Handle h, void* data, std::uint32_t size, std::uint32_t* got, int* error = nullptr);
bool write(Handle h, const void* data, std::uint32_t size, int* error = nullptr);
// Writes raw bytes past the framing; for tests and the simulated service's malformed messages only.
bool writeRaw(Handle h, const void* data, std::uint32_t size, int* error = nullptr);
bool close(Handle h);

// The user of the process at the other end of a connected instance (as the system saw it at its connect); false
// for an instance that waits or a handle that is not connected.
bool peerUser(Handle h, uid_t* uid);

// Called for every refused peer with its process, user and group ids (on the thread in connect()).
using RefusalHook = void (*)(void* context, pid_t pid, uid_t uid, gid_t gid);
void setRefusalHook(RefusalHook hook, void* context);

// The socket path of a pipe name, empty for a name that is not "\\.\pipe\..." or would leave the folder.
std::string socketPath(std::string_view name);

}  // namespace vxpipe
