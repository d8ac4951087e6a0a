// The project's own terminal signing key pair, for the simulated terminal, the tests and the demo.
//
// TEST MATERIAL ONLY. The private half is public knowledge (it is in this repository): a console that
// trusts this key trusts anyone. A real installation sets its own public key in the registry
// (HKLM "Software\Varnex" "TerminalKey", 32 bytes REG_BINARY); this public half is only the default
// that applies while that value is missing. See tools/README.md.
#pragma once

#include <cstdint>

namespace vxtestkey {

// RFC 8032 private key (the 32-byte seed).
inline constexpr std::uint8_t terminalSeed[32] = {0x54, 0x11, 0x26, 0xd2, 0x5e, 0xef, 0x64, 0x3f, 0x92, 0x79, 0xbd,
                                                  0xe9, 0xe4, 0x3d, 0x25, 0xd3, 0xa8, 0xc8, 0xe0, 0x6a, 0xd8, 0x4e,
                                                  0xf3, 0xd7, 0x2d, 0xc9, 0x15, 0xb3, 0x52, 0xce, 0x6b, 0x3b};

// Its public key, the console's default terminal key.
inline constexpr std::uint8_t terminalPublic[32] = {0x55, 0x11, 0xfd, 0x8e, 0x10, 0x7c, 0xef, 0x41, 0x7a, 0x59, 0xe6,
                                                    0x9e, 0x1a, 0x2a, 0x93, 0xeb, 0xdb, 0x7f, 0x7f, 0x9e, 0x11, 0xcd,
                                                    0xf9, 0xc2, 0xa5, 0x22, 0xff, 0x83, 0xb4, 0x59, 0x55, 0xb6};

}  // namespace vxtestkey
