// Binding and reaching AF_UNIX sockets by path, whatever the length of the path.
//
// sun_path holds 108 bytes, and an installation (with its run folder) may lie anywhere. A path that does not
// fit is reached through its folder: the folder is opened by itself (O_PATH) and the socket named as
// "/proc/self/fd/N/NAME", so only the socket's own name has to be short. Nothing changes the process's
// working folder, so any thread may bind or connect at any time.
#pragma once

#include <string>

namespace vxlocal {

// Binds the socket fd at path (the file is made with the process's umask). False with errno set;
// ENAMETOOLONG when even the socket's own name is too long to be reached through its folder.
bool bindPath(int fd, const std::string& path);
// Connects the socket fd to the socket at path. False with errno set, as connect() sets it.
//
// A listener whose queue of connections not yet accepted is full makes connect() wait until it accepts one, for
// ever when it waits for the one who connects. The connection is tried again until timeoutMs has passed (0: once),
// and then fails with EAGAIN; the socket keeps its own blocking mode.
bool connectPath(int fd, const std::string& path, int timeoutMs);

}  // namespace vxlocal
