// The bytes of a UTF-16LE file, as the console writes its configuration, groups and list files, for arranging
// and checking such files in tests.
#pragma once

#include <string>
#include <string_view>

namespace vxtest {

// The text's units, low byte first; with mark, the byte order mark FF FE before them.
std::string utf16le(std::u16string_view text, bool mark);

}  // namespace vxtest
