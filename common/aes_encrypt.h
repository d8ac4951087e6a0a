// The password digest of the whole system and the AES-256-CBC cipher of its key files.
//
// passwordDigest turns a password (at most its first 16 bytes) into 16 bytes: MD5(MD5(p) | digest byte | p).
// Its hexadecimal form is the password hash that the viewer, the HTTPS service and the boot media check; its raw
// bytes are key material for the cipher. The digest byte, the cipher's salt and the pass phrase of the
// built-in key material are installation settings (HKLM "Software\Varnex": "PasswordDigestByte" REG_DWORD
// 0-255, "AesSalt" REG_BINARY 8 bytes, "AesPassPhrase" REG_SZ of 15 letters and digits) read once at start by
// aesLoadSettings; without them the project's own defaults hold. Every outside party that checks a hash or
// reads a key file must be set up with the same three values.
//
// The cipher calls own their contexts and share nothing but the settings, so they run on any thread.
#pragma once

#include <cstdint>
#include <openssl/types.h>
#include <string_view>

inline constexpr int kAesOutputSize = 256;

// Reads the three settings; a malformed value is reported and its default kept. Returns false when something
// was malformed. Call before other threads use the cipher.
bool aesLoadSettings();
// Test hook: back to the defaults.
void aesResetSettings();

// False, with the output untouched, when one of the counted bytes has bit 7 set.
bool passwordDigest(const char* password, std::uint8_t (&out)[16]);
// The same digest over given bytes (at most 16 are used) without the bit-7 test.
void passwordDigestBytes(const std::uint8_t* bytes, std::size_t count, std::uint8_t (&out)[16]);
// 32 lower-case hexadecimal digits and a NUL.
void passwordHashText(const std::uint8_t (&digest)[16], char (&out)[33]);

bool aesKeyMaterial(std::uint8_t (&out)[16]);
// *length: the input length on entry, the result length on return. The output is zeroed and the result is
// followed by a NUL. Inputs whose result would not fit (240 bytes or more to encrypt, 256 or more to decrypt)
// are refused.
bool aesEncrypt(const std::uint8_t (&key)[16], const std::uint8_t* input, std::uint8_t (&output)[kAesOutputSize],
                std::int32_t* length);
bool aesDecrypt(const std::uint8_t (&key)[16], const std::uint8_t* input, std::uint8_t (&output)[kAesOutputSize],
                std::int32_t* length);
// A key file: 48 bytes of ciphertext, or the type byte "0" and 48 bytes, under the built-in key material. True
// when its plain text is a 32-byte hash; the output then holds it and a NUL. An empty file is deleted.
bool aesReadKeyFile(std::u16string_view path, std::uint8_t (&output)[kAesOutputSize]);

// The pieces of one cipher run.
bool aesCrypt(const std::uint8_t (&key)[16], const std::uint8_t* input, std::uint8_t (&output)[kAesOutputSize],
              std::int32_t* length, bool encrypt);
int aesInitContexts(const std::uint8_t (&key)[16], const std::uint8_t (&salt)[8], EVP_CIPHER_CTX* encryption,
                    EVP_CIPHER_CTX* decryption);
void aesEncryptBuffer(EVP_CIPHER_CTX* context, const std::uint8_t* input, std::int32_t* length,
                      std::uint8_t (&output)[kAesOutputSize]);
void aesDecryptBuffer(EVP_CIPHER_CTX* context, const std::uint8_t* input, std::int32_t* length,
                      std::uint8_t (&output)[kAesOutputSize]);
