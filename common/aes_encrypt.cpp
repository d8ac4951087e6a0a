/*
 * Derives 16-byte password digests and runs AES-256-CBC over small buffers with keys made from
 * them. A key file passes through the whole chain: its bytes are read, the pass phrase is digested
 * into key material, that is stretched with the salt into cipher key and IV, and the plain text is
 * accepted by its length. The settings are the one state shared between calls; they sit behind a
 * mutex and are used as copies. Digest byte, salt, pass phrase and derivation must stay as they
 * were when a file was written, or it can no longer be read.
 */
#include "common/aes_encrypt.h"

#include "common/fileio.h"
#include "common/vxcLog.h"
#include "platform/win/files.h"
#include "platform/win/registry.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <openssl/evp.h>
#include <string>

namespace {

const char* const kSource = "..\\..\\common\\aes_encrypt";

// The project's own defaults; an installation sets its own values in the hive.
constexpr std::uint8_t kDefaultDigestByte = 0x5a;
constexpr std::uint32_t kDefaultSaltHigh = 0x56584e31u, kDefaultSaltLow = 0x7c2e9d04u;
constexpr char kDefaultPassPhrase[] = "VarnexKeyPhrase";

// One complete set of values, valid from construction on. The salt words are laid out high byte
// first whatever the machine's byte order: 0x56584e31 becomes 56 58 4e 31. The default phrase has
// 15 characters, which with its NUL exactly fills the 16-byte array.
struct settings {
  std::uint8_t digestByte = kDefaultDigestByte;
  std::uint8_t salt[8] = {};
  char passPhrase[16] = {};
  settings() {
    for (int i = 0; i < 4; ++i) {
      salt[i] = std::uint8_t(kDefaultSaltHigh >> (24 - 8 * i));
      salt[4 + i] = std::uint8_t(kDefaultSaltLow >> (24 - 8 * i));
    }
    std::memcpy(passPhrase, kDefaultPassPhrase, sizeof kDefaultPassPhrase);
  }
};

// Guards g_settings; hold it for each read or replacement.
std::mutex g_lock;
settings g_settings;

// Returns a copy, so hashing and ciphering run without the lock and see one consistent set even if
// the settings are replaced meanwhile.
settings current() {
  std::lock_guard<std::mutex> hold(g_lock);
  return g_settings;
}

void md5(const std::uint8_t* data, std::size_t size, std::uint8_t (&out)[16]) {
  unsigned int written = 0;
  EVP_Digest(data, size, out, &written, EVP_md5(), nullptr);
}

}  // namespace

// Fills a fresh set that starts from the defaults and installs it in one step at the end, so no
// other thread sees a half-read mix. A missing value, or a key that can't be opened, keeps the
// default and still counts as success; a malformed value turns the result false, yet the remaining
// values are read and applied.
bool aesLoadSettings() {
  settings next;
  bool good = true;
  reg::Key k = reg::invalidKey;
  if (reg::openKey(reg::hklm, std::string_view("Software\\Varnex"), reg::query, &k) == reg::ok) {
    std::uint32_t type = 0, number = 0, size = sizeof number;
    int r = reg::queryValue(k, std::string_view("PasswordDigestByte"), &type, &number, &size);
    if (r != reg::errFileNotFound) {
      if (r == reg::ok && type == reg::dword && size == 4 && number <= 255) {
        next.digestByte = std::uint8_t(number);
      } else {
        vxcLogAt("ERROR", kSource, 30, "PasswordDigestByte is not a number from 0 to 255; the default is used.");
        good = false;
      }
    }
    std::uint8_t salt[16] = {};
    // The size goes in as the room available and comes back changed, so it is set again before the
    // next query.
    size = sizeof salt;
    r = reg::queryValue(k, std::string_view("AesSalt"), &type, salt, &size);
    if (r != reg::errFileNotFound) {
      if (r == reg::ok && type == reg::binary && size == 8) {
        std::memcpy(next.salt, salt, 8);
      } else {
        vxcLogAt("ERROR", kSource, 31, "AesSalt is not 8 bytes; the default is used.");
        good = false;
      }
    }
    char16_t phrase[64] = {};
    // Two bytes are held back so that the last unit of the zeroed array stays 0 and ends the scan
    // below.
    size = sizeof phrase - 2;
    r = reg::queryValue(k, std::string_view("AesPassPhrase"), &type, phrase, &size);
    if (r != reg::errFileNotFound) {
      bool ok = r == reg::ok && type == reg::sz;
      std::size_t n = 0;
      for (; ok && phrase[n]; ++n) {
        char16_t c = phrase[n];
        // The n < 15 test refuses a sixteenth character.
        ok = n < 15 && ((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'));
      }
      // Both tests are needed: a bad character in the fifteenth place also leaves n at 15, but
      // with ok false.
      if (ok && n == 15) {
        for (std::size_t i = 0; i < 15; ++i) next.passPhrase[i] = char(phrase[i]);
        next.passPhrase[15] = 0;
      } else {
        vxcLogAt("ERROR", kSource, 32, "AesPassPhrase is not 15 letters and digits; the default is used.");
        good = false;
      }
    }
    reg::closeKey(k);
  }
  std::lock_guard<std::mutex> hold(g_lock);
  g_settings = next;
  return good;
}

void aesResetSettings() {
  std::lock_guard<std::mutex> hold(g_lock);
  g_settings = settings();
}

// The message is laid out as 16 bytes of inner MD5, the digest byte at index 16 and the input from
// index 17. Five input bytes therefore make an outer hash over 22 bytes.
void passwordDigestBytes(const std::uint8_t* bytes, std::size_t count, std::uint8_t (&out)[16]) {
  // The message array has room for 16 input bytes and no more.
  if (count > 16) count = 16;
  std::uint8_t message[16 + 1 + 16];
  md5(bytes, count, *reinterpret_cast<std::uint8_t(*)[16]>(message));
  message[16] = current().digestByte;
  if (count) std::memcpy(message + 17, bytes, count);
  md5(message, 17 + count, out);
}

// Counts up to the NUL or 16 bytes, whichever comes first, so a byte with bit 7 set after the
// sixteenth doesn't matter. A null password gives the digest of the empty one.
bool passwordDigest(const char* password, std::uint8_t (&out)[16]) {
  std::size_t n = 0;
  while (n < 16 && password && password[n]) {
    if (static_cast<unsigned char>(password[n]) & 0x80) return false;
    ++n;
  }
  passwordDigestBytes(reinterpret_cast<const std::uint8_t*>(password ? password : ""), n, out);
  return true;
}

void passwordHashText(const std::uint8_t (&digest)[16], char (&out)[33]) {
  static const char hex[] = "0123456789abcdef";
  for (int i = 0; i < 16; ++i) {
    out[2 * i] = hex[digest[i] >> 4];
    out[2 * i + 1] = hex[digest[i] & 15];
  }
  out[32] = 0;
}

bool aesKeyMaterial(std::uint8_t (&out)[16]) {
  const settings s = current();
  if (!passwordDigest(s.passPhrase, out)) {
    vxcLogAt("ERROR", kSource, 158, VXC_INTERNAL_ERROR, errno);
    return false;
  }
  return true;
}

// Stretches the 16 key bytes and the salt with SHA-1 in 5 rounds into a 32-byte key and a 16-byte
// IV. Both contexts get the same pair, so either direction can follow. Hash, round count and salt
// are part of the file format: changing one makes existing ciphertext unreadable.
int aesInitContexts(const std::uint8_t (&key)[16], const std::uint8_t (&salt)[8], EVP_CIPHER_CTX* encryption,
                    EVP_CIPHER_CTX* decryption) {
  unsigned char derivedKey[32], iv[16];
  int size = EVP_BytesToKey(EVP_aes_256_cbc(), EVP_sha1(), salt, key, 16, 5, derivedKey, iv);
  if (size != 32) {
    std::printf("Key size is %d bits - should be 256 bits\n", size * 8);
    return -1;
  }
  EVP_CIPHER_CTX_reset(encryption);
  EVP_EncryptInit_ex(encryption, EVP_aes_256_cbc(), nullptr, derivedKey, iv);
  EVP_CIPHER_CTX_reset(decryption);
  EVP_DecryptInit_ex(decryption, EVP_aes_256_cbc(), nullptr, derivedKey, iv);
  return 0;
}

void aesEncryptBuffer(EVP_CIPHER_CTX* context, const std::uint8_t* input, std::int32_t* length,
                      std::uint8_t (&output)[kAesOutputSize]) {
  std::memset(output, 0, sizeof output);
  int updated = 0, finished = 0;
  // Initialising with nulls keeps the cipher, key and IV already set and restarts the chain, so a
  // context can serve several buffers.
  EVP_EncryptInit_ex(context, nullptr, nullptr, nullptr, nullptr);
  EVP_EncryptUpdate(context, output, &updated, input, *length);
  // The final step writes the padding block, which is present even when the input fills whole
  // blocks: 32 bytes give 32 from the update and 16 here, 48 in all.
  EVP_EncryptFinal_ex(context, output + updated, &finished);
  *length = updated + finished;
}

void aesDecryptBuffer(EVP_CIPHER_CTX* context, const std::uint8_t* input, std::int32_t* length,
                      std::uint8_t (&output)[kAesOutputSize]) {
  std::memset(output, 0, sizeof output);
  int updated = 0, finished = 0;
  // As in encryption, this restarts the chain from the stored key and IV. The update holds back
  // the last block until the final step has looked at its padding.
  EVP_DecryptInit_ex(context, nullptr, nullptr, nullptr, nullptr);
  EVP_DecryptUpdate(context, output, &updated, input, *length);
  // With the wrong key the padding check fails and the final step adds nothing; that is not detected here.
  if (EVP_DecryptFinal_ex(context, output + updated, &finished) != 1) finished = 0;
  *length = updated + finished;
}

bool aesCrypt(const std::uint8_t (&key)[16], const std::uint8_t* input, std::uint8_t (&output)[kAesOutputSize],
              std::int32_t* length, bool encrypt) {
  // The result and its NUL must fit the 256 bytes: padding adds up to 16 bytes to a plain text.
  if (!length || *length < 0 || (encrypt ? *length >= kAesOutputSize - 16 : *length >= kAesOutputSize)) return false;
  EVP_CIPHER_CTX* encryption = EVP_CIPHER_CTX_new();
  EVP_CIPHER_CTX* decryption = EVP_CIPHER_CTX_new();
  if (!encryption || !decryption) {
    EVP_CIPHER_CTX_free(encryption);
    EVP_CIPHER_CTX_free(decryption);
    return false;
  }
  const settings s = current();
  if (aesInitContexts(key, s.salt, encryption, decryption) != 0) {
    vxcLog("Couldn't initialize AES cipher\n");
    EVP_CIPHER_CTX_free(encryption);
    EVP_CIPHER_CTX_free(decryption);
    return false;
  }
  // The cipher works in this local array, with one block to spare beyond the 256 bytes, and the
  // output is written after it has finished.
  std::uint8_t work[kAesOutputSize + 16];
  std::uint8_t(&buffer)[kAesOutputSize] = *reinterpret_cast<std::uint8_t(*)[kAesOutputSize]>(work);
  std::int32_t n = *length;
  if (encrypt) {
    aesEncryptBuffer(encryption, input, &n, buffer);
  } else {
    aesDecryptBuffer(decryption, input, &n, buffer);
  }
  if (n < 0 || n >= kAesOutputSize) n = 0;
  buffer[n] = 0;
  // Copies the result and its NUL; later bytes of the output keep their content, which is why
  // aesEncrypt and aesDecrypt zero it beforehand.
  std::memcpy(output, buffer, std::size_t(n) + 1);
  *length = n;
  EVP_CIPHER_CTX_free(encryption);
  EVP_CIPHER_CTX_free(decryption);
  return true;
}

bool aesEncrypt(const std::uint8_t (&key)[16], const std::uint8_t* input, std::uint8_t (&output)[kAesOutputSize],
                std::int32_t* length) {
  if (key[0] == 0) {
    vxcLogAt("ERROR", kSource, 137, VXC_INTERNAL_ERROR, EINVAL);
    return false;
  }
  // The output is cleared before the input is read, so the input must not lie inside the output
  // array. After a refusal by aesCrypt the output stays zero.
  std::memset(output, 0, sizeof output);
  if (!aesCrypt(key, input, output, length, true)) {
    vxcLogAt("ERROR", kSource, 140, VXC_INTERNAL_ERROR, EINVAL);
    return false;
  }
  return true;
}

bool aesDecrypt(const std::uint8_t (&key)[16], const std::uint8_t* input, std::uint8_t (&output)[kAesOutputSize],
                std::int32_t* length) {
  if (key[0] == 0) {
    vxcLogAt("ERROR", kSource, 147, VXC_INTERNAL_ERROR, EINVAL);
    return false;
  }
  std::memset(output, 0, sizeof output);
  if (!aesCrypt(key, input, output, length, false)) {
    vxcLogAt("ERROR", kSource, 150, VXC_INTERNAL_ERROR, EINVAL);
    return false;
  }
  return true;
}

bool aesReadKeyFile(std::u16string_view path, std::uint8_t (&output)[kAesOutputSize]) {
  const std::u16string name(path);
  if (!fileExists(name.c_str())) return false;
  // A key file is private: a symbolic link at its name is refused (ELOOP), not read through.
  int fd = vxfs::open(path, vxfs::OpenMode::readNoLink);
  if (fd < 0) {
    vxcLogAt("ERROR", kSource, 170, VXC_INTERNAL_ERROR, errno);
    return false;
  }
  // Reading up to 256 bytes, not just 49, lets a longer file show its excess and be refused below.
  std::uint8_t bytes[kAesOutputSize];
  std::size_t got = 0;
  while (got < sizeof bytes) {
    long n = vxfs::read(fd, bytes + got, sizeof bytes - got);
    if (n <= 0) break;
    got += std::size_t(n);
  }
  vxfs::close(fd, false);
  if (got == 0) {
    vxfs::removeFile(path);
    return false;
  }
  const std::uint8_t* cipher = bytes;
  // With 49 bytes the first is the type byte and the ciphertext starts after it.
  if (got == 49) {
    if (bytes[0] != '0') return false;
    cipher = bytes + 1;
  } else if (got != 48) {
    return false;
  }
  std::uint8_t key[16];
  if (!aesKeyMaterial(key)) return false;
  std::memset(output, 0, sizeof output);
  std::int32_t length = 48;
  if (!aesDecrypt(key, cipher, output, &length)) return false;
  // 48 bytes of ciphertext can also carry 33 to 47 bytes of plain text; such lengths are refused.
  return length == 32;
}
