// The dialog that asks for the name of a new template or connection file, shows where the file will be
// written while the user types, and refuses a name that is taken.
#pragma once

#include <string>

// Longest name a template or connection keeps (its file name without ".vxc").
inline constexpr std::size_t maxFileNameLength = 63;

// `name` is the proposal (empty for a new file, the source's name + "_copy" for a copy). True when the user
// accepted a name, which `name` then holds: 1 to 63 of "0~9a~zA~Z_-", no registered template (connection) of
// that name in any case, and no such file in the folder. After Cancel, Esc or the close box: false, empty.
bool inputFileNameDialog(bool templateKind, std::string& name);
