// The name of a configuration without its ".vxc" extension.
#pragma once

#include <cstddef>
#include <string>

// Copies a name of at most 63 units and drops a final ".vxc" (Latin case ignored); a longer name
// leaves the destination empty.
void stripConfigExtension(char16_t* dst64, const std::u16string& name);
template <std::size_t N>
requires(N >= 64) void stripConfigExtension(char16_t (&dst)[N], const std::u16string& name) {
  stripConfigExtension(&dst[0], name);
}
