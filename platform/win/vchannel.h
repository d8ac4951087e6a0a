// Remote-desktop virtual channels of the console's own session.
//
// There is no remote-desktop session host here: when $VARNEX_VCHANNEL names an AF_UNIX seqpacket
// socket, the session's channels are reached through it (the simulated terminal serves it); when it
// is unset there is no remote session and every open fails quietly.
//
// On the socket: the opening message is one byte 'D' (dynamic) or 'S' (static) and the channel name;
// the peer answers one byte, 1 when the channel opened. Then every message is one channel chunk. As
// on the real host, dynamic-channel chunks that the peer sends start with an 8-byte header
// (u32 length, u32 flags) that the reader drops; writes carry no header. Only a peer of root or the
// console's own user is spoken to.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vxvc {

using Handle = std::intptr_t;  // opaque; never 0, -1 when invalid
inline constexpr Handle invalid = -1;

inline constexpr int errFileNotFound = 2;
inline constexpr int errAccessDenied = 5;
inline constexpr int errInvalidHandle = 6;
inline constexpr int errTimeout = 1460;
inline constexpr int errMoreData = 234;
inline constexpr int errBrokenPipe = 109;

// Whether the session offers dynamic channels (false when $VARNEX_VCHANNEL_STATIC is set, as on a host
// without the dynamic-channel entry point).
bool dynamicChannelsAvailable();

Handle open(const char* name, bool dynamic, int* error = nullptr);
// One chunk into data; -1 with errMoreData when it is longer than size (the chunk is dropped), with
// errTimeout when none came within timeoutMs, errBrokenPipe when the peer went away.
long read(Handle h, void* data, std::size_t size, std::uint32_t timeoutMs, int* error = nullptr);
long write(Handle h, const void* data, std::size_t size, int* error = nullptr);
bool close(Handle h);

}  // namespace vxvc
