// A new one-time address of the running console, for the administrator on its machine.
//
// The printed address opens one page, and a new one is otherwise given only by a page that is open: once the
// last tab is closed, no one could reach the console again without ending it (and losing what is unsaved). The
// console therefore answers "\\.\pipe\vxc_address" in its private run folder: `vxc --address`, run as root on
// the same machine, asks there and prints the address it is given. Only root is answered (the peer's user as
// the system reports it); the console's own user, if it is not root, is refused like anyone else, since the
// address carries the key to everything the console does.
#pragma once

#include <functional>
#include <string>

// Serves the requests on a thread of its own; newAddress runs there (the mirror's keys take any thread) and
// gives the address with a new launch key, or "" when it cannot. False (reported) when the name cannot be
// served: the console goes on without it.
bool addressRequest_start(std::function<std::string()> newAddress);
// Ends the wait and any request under way, and waits for the thread.
void addressRequest_stop();

// The asking side (`vxc --address`): 0 with the address in out; otherwise the exit code for the program (1 no
// console answers, 2 refused, 3 the console could not make one) with the reason in out.
int addressRequest_ask(std::string& out);
