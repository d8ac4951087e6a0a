// The terminal announce protocol on UDP port 779: the one-byte request the console broadcasts and the
// hello a terminal answers with (or sends unasked), closed by an Ed25519 signature.
//
// Hello layout (little-endian): 02, u32 VL, version[VL] (NUL-ended), u32 NL, host[NL] (NUL-ended),
// MAC[6], then items until the end: 1 item1[4]; 2, 3, 4 (no payload); 5 platform[1]; 6 ip[4];
// 7 signature[64] (always last; signs every byte before its type byte); 8 L login[L];
// any other type: L then L bytes passed over.
#pragma once

#include "common/MAC.h"

#include <cstddef>
#include <cstdint>

inline constexpr std::uint16_t vxcProtocolPort = 779;
inline constexpr std::uint8_t vxcRequestByte = 1;
inline constexpr std::uint8_t vxcHelloByte = 2;
inline constexpr std::size_t vxcHelloMaxSize = 2048;

struct vxcHello {
  char version[32];
  char name[32];
  MAC mac;
  std::uint32_t item1;
  std::uint32_t ip;  // network order: the first octet in the lowest byte
  std::uint32_t platform;
  std::uint8_t genuine;
  char16_t login[64];

  explicit vxcHello(std::uint32_t sourceAddress);
};

namespace vxcProtocol {

// True for a well-formed hello whose signature, when it carries one, is valid. Every refusal is
// reported once (source "vxc-protocol"), unless the caller asks for its place in refusedAt: then
// nothing is logged and *refusedAt is the line of the refusal (refusedSignature for a signature
// that does not check out), for a caller that tells refusals itself.
bool parseHello(vxcHello& hello, const std::uint8_t* data, std::size_t length, int* refusedAt = nullptr);
inline constexpr int refusedSignature = -1;
// What a refusal place of parseHello means ("version text not of the form d.d.d or d.d.dd").
const char* refusalCause(int refusedAt);

// The version rewritten as three decimal numbers within 32 characters ("5.4.08x" -> "5.4.8").
bool formatVersion(char (&version)[32]);
void appendVersionText(char (&version)[32], const char* text);
void appendVersionNumber(char (&version)[32], std::uint32_t number);
void appendVersionDot(char (&version)[32]);

// The key the terminals sign with: HKLM "Software\Varnex" "TerminalKey" (REG_BINARY, 32 bytes). There is
// no built-in key: without the value (one log line) or with a value of another size or type (reported)
// no signature is valid and every hello counts as unsigned; false then. Read by vxcu_start before the
// listener runs; never changed while hellos are checked.
bool loadSigningKey();
void setSigningKey(const std::uint8_t (&key)[32]);
void clearSigningKey();
bool hasSigningKey();
const std::uint8_t* signingKey();  // 32 zero bytes while there is no key

}  // namespace vxcProtocol

// 0 when the signature is valid for the message under the terminal signing key, -1 otherwise.
int ed25519Verify(const std::uint8_t signature[64], const std::uint8_t* message, std::uint64_t length);
// 1 valid, 0 invalid.
int ed25519IsValid(const std::uint8_t signature[64], const std::uint8_t* message, std::uint64_t length);
// The same check under a given public key.
int ed25519VerifyWithKey(const std::uint8_t signature[64], const std::uint8_t* message, std::uint64_t length,
                         const std::uint8_t publicKey[32]);
