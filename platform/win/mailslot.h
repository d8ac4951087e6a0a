// Mailslots: one-way message queues between the console and the boot services.
//
// "\\.\mailslot\NAME" is an AF_UNIX datagram socket bound at $VARNEX_RUN/mailslot/NAME (default runtime
// folder /run/varnex). Messages keep their boundaries. The owner also holds an flock on NAME.lock for as long
// as the slot lives, which is how "a live owner holds the name" is told from a stale socket file left by a
// process that died: create() fails with errAlreadyExists while the lock is held and replaces the stale file
// otherwise. close() removes the socket file and the lock file: a closed slot leaves nothing behind.
//
// Who may write: the runtime folder and its mailslot folder are created 0700 and must belong to the
// console's user (a folder of another owner, group- or world-writable, or a symbolic link is refused), so only
// that user and root reach the sockets.
//
// Size limit: a message larger than the slot's largest message is never delivered (the reader drops it); a
// read into a buffer smaller than the next message fails with errInsufficientBuffer and keeps the message.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace mailslot {

using Handle = std::intptr_t;  // opaque; never 0, -1 when invalid
inline constexpr Handle invalid = -1;
inline constexpr std::uint32_t waitForever = 0xFFFFFFFFu;

// Windows error numbers the callers report.
inline constexpr int errFileNotFound = 2;
inline constexpr int errAccessDenied = 5;
inline constexpr int errInvalidHandle = 6;
inline constexpr int errSemTimeout = 121;  // a read timed out
inline constexpr int errInsufficientBuffer = 122;
inline constexpr int errInvalidName = 123;
inline constexpr int errAlreadyExists = 183;
inline constexpr int errGenFailure = 31;

// Creates the slot for reading. name is "\\.\mailslot\NAME"; maxMessage 0 means no limit of our own.
// readTimeoutMs: how long read() waits (waitForever, or 0 for no wait). error, when given, gets the reason.
Handle create(std::string_view name, std::uint32_t maxMessage, std::uint32_t readTimeoutMs, int* error = nullptr);
Handle create(std::u16string_view name, std::uint32_t maxMessage, std::uint32_t readTimeoutMs, int* error = nullptr);

// Opens an existing slot for writing; errFileNotFound when no live owner holds it.
Handle open(std::string_view name, int* error = nullptr);
Handle open(std::u16string_view name, int* error = nullptr);

// Writes one message. A slot whose owner went away fails with errFileNotFound.
bool write(Handle h, const void* data, std::uint32_t size, int* error = nullptr);

// Reads one message into the buffer; got gets its size.
bool read(Handle h, void* data, std::uint32_t size, std::uint32_t* got, int* error = nullptr);
bool setReadTimeout(Handle h, std::uint32_t ms);
// Size of the next message without taking it; false when none waits (no wait is made).
bool nextMessageSize(Handle h, std::uint32_t* size);

bool close(Handle h);

// The socket path of a slot name, empty for a name that is not "\\.\mailslot\..." or would leave the folder.
std::string socketPath(std::string_view name);
std::string runtimeFolder();  // $VARNEX_RUN or /run/varnex, with a trailing "/"
// Makes (or checks) runtimeFolder()/sub as a folder private to this user; path gets it with a trailing "/".
bool privateRuntimeFolder(std::string_view sub, std::string& path);

// The lock of a socket name in the runtime folder (mailslots, pipes): an flock on socketPath + ".lock", taken
// without waiting. The lock's descriptor, or -1: *busy set when a live owner holds the name, clear when the
// lock file cannot be made.
int takeNameLock(const std::string& socketPath, bool* busy);
// Gives the name up: removes the socket file and the lock file while the lock is held, then lets it go.
void releaseName(const std::string& socketPath, int lockFd);

}  // namespace mailslot
