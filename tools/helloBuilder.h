// Builds terminal hellos the way a terminal sends them: version and host fields, MAC, items, and the
// Ed25519 signature over everything before the signature item. Used by the simulated terminal, the
// tests and the benchmark; header-only so each of them takes it as it is.
#pragma once

#include <cstdint>
#include <cstring>
#include <openssl/evp.h>
#include <string>
#include <string_view>
#include <vector>

namespace vxhello {

using bytes = std::vector<std::uint8_t>;

inline void putU32(bytes& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(v >> (8 * i)));
}

// A field exactly as it travels: u32 length, then the bytes (the caller puts the NUL where it wants).
inline void putField(bytes& out, std::string_view field) {
  putU32(out, std::uint32_t(field.size()));
  out.insert(out.end(), field.begin(), field.end());
}

// Type byte, version field, host field and MAC. Text fields get their NUL added.
inline bytes head(std::string_view version, std::string_view host, const std::uint8_t (&mac)[6]) {
  bytes out{2};
  putField(out, std::string(version) + '\0');
  if (host.empty()) putU32(out, 0);
  else putField(out, std::string(host) + '\0');
  out.insert(out.end(), mac, mac + 6);
  return out;
}

inline void item1(bytes& out, std::uint32_t v) {
  out.push_back(1);
  putU32(out, v);
}
inline void platform(bytes& out, std::uint8_t code) {
  out.push_back(5);
  out.push_back(code);
}
// ip as it lies in memory (first octet lowest).
inline void address(bytes& out, std::uint32_t ip) {
  out.push_back(6);
  for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(ip >> (8 * i)));
}
inline void raw(bytes& out, std::uint8_t type, const bytes& payload) {
  out.push_back(type);
  out.push_back(std::uint8_t(payload.size()));
  out.insert(out.end(), payload.begin(), payload.end());
}

// The login masked with the MAC and the address in force when the console reads the item, units
// in reverse order (the console undoes both).
inline void login(bytes& out, std::u16string_view text, const std::uint8_t (&mac)[6], std::uint32_t ip) {
  std::size_t n = text.size();
  std::uint8_t a[4];
  std::memcpy(a, &ip, 4);
  bytes payload;
  for (std::size_t k = 0; k < n; ++k) {
    std::uint16_t key = std::uint16_t(mac[(k + 5) % 6] << 8 | a[(k + 3) % 4]);
    std::uint16_t s = std::uint16_t(text[n - 1 - k]) ^ key;
    payload.push_back(std::uint8_t(s));
    payload.push_back(std::uint8_t(s >> 8));
  }
  raw(out, 8, payload);
}

// Ed25519 signature of a message under a 32-byte seed; false when OpenSSL refuses.
inline bool signMessage(const std::uint8_t* message, std::size_t length, const std::uint8_t (&seed)[32],
                        std::uint8_t (&signature)[64]) {
  EVP_PKEY* key = EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed, 32);
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  std::size_t n = 64;
  bool ok = key && ctx && EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key) == 1 &&
            EVP_DigestSign(ctx, signature, &n, message, length) == 1 && n == 64;
  EVP_MD_CTX_free(ctx);
  EVP_PKEY_free(key);
  return ok;
}

// Appends item 7 with the signature of every byte so far.
inline bool sign(bytes& out, const std::uint8_t (&seed)[32]) {
  std::uint8_t signature[64];
  if (!signMessage(out.data(), out.size(), seed, signature)) return false;
  out.push_back(7);
  out.insert(out.end(), signature, signature + 64);
  return true;
}

}  // namespace vxhello
