/*
 * Turns a received hello datagram into a vxcHello and checks the signature it carries against one
 * process-wide Ed25519 key. parseHello reads the fixed fields and then the items in one forward
 * pass; the signature item goes to ed25519Verify, which applies its own acceptance rules before
 * OpenSSL does the curve work. The key is kept both as raw bytes and as an OpenSSL object,
 * replaced together by installKey. Verification reads that pair without taking the lock, so the
 * key must be in place before hellos are checked.
 */
#include "common/vxc_protocol.h"

#include "common/ipv4Text.h"
#include "common/streamInOps.h"
#include "common/textFormat.h"
#include "common/versionController.h"
#include "common/vxcLog.h"
#include "platform/win/registry.h"

#include <cerrno>
#include <cstring>
#include <mutex>
#include <openssl/bn.h>
#include <openssl/evp.h>

namespace {

constexpr const char* kSource = "vxc-protocol";

// Returns false so that a caller can report and refuse in one return statement.
bool reportRefusal(int line) {
  vxcLogAt("ERROR", kSource, line, VXC_INTERNAL_ERROR, errno);
  return false;
}

// ---------------------------------------------------------------- Ed25519 acceptance rules

// The group order L, little-endian.
constexpr std::uint8_t kOrder[32] = {0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7,
                                     0xa2, 0xde, 0xf9, 0xde, 0x14, 0,    0,    0,    0,    0,    0,
                                     0,    0,    0,    0,    0,    0,    0,    0,    0,    0x10};

// Compares two 256-bit little-endian numbers.
int compareLE(const std::uint8_t* a, const std::uint8_t* b) {
  // Byte 31 is the most significant in little-endian order, so the first difference met from the
  // top decides.
  for (int i = 31; i >= 0; --i)
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  return 0;
}

// R values that would let a signature pass for many messages or keys: small-order points in every
// encoding a lax decoder accepts (the y of points of order 1, 2, 4 and 8, with and without p added).
struct smallOrderEncodings {
  // ready stays false unless all twelve values were computed and written.
  std::uint8_t values[12][32] = {};
  bool ready = false;
};

// Pads with zeros up to 32 bytes and fails on a number that needs more. The largest value stored,
// 2p + 1 = 2^256 - 37, still fits.
bool toLE(const BIGNUM* n, std::uint8_t (&out)[32]) { return BN_bn2lebinpad(n, out, 32) == 32; }

// Derives the whole table from p and y8 by big-number arithmetic, so that only two constants have
// to be right.
smallOrderEncodings buildSmallOrder() {
  smallOrderEncodings s;
  BIGNUM* p = nullptr;
  BIGNUM* y8 = nullptr;
  BIGNUM* t = BN_new();
  BIGNUM* two = BN_new();
  // p = 2^255 - 19; y8: the y of a point of order 8.
  if (!BN_dec2bn(&p, "57896044618658097711785492504343953926634992332820282019728792003956564819949") ||
      !BN_dec2bn(&y8, "2707385501144840649318225287225658788936804267575313519463743609750303402022") || !t || !two) {
    // BN_free accepts null, so this covers whichever of the four allocations failed.
    BN_free(p), BN_free(y8), BN_free(t), BN_free(two);
    return s;
  }
  bool ok = true;
  int i = 0;
  // After a failure && skips the write and the i++ as well, so i reaches 12 only when every slot
  // was filled in order.
  auto put = [&](const BIGNUM* v) { ok = ok && toLE(v, s.values[i++]); };
  BN_zero(t), put(t);                                           // 0
  BN_one(t), put(t);                                            // 1
  put(y8);                                                      // y8
  ok = ok && BN_sub(t, p, y8), put(t);                          // p - y8
  ok = ok && BN_add(t, y8, p), put(t);                          // y8 + p
  // Sets two to 2p, which the last three entries reuse; this step must stay ahead of them.
  ok = ok && BN_lshift1(two, p) && BN_sub(t, two, y8), put(t);  // 2p - y8
  ok = ok && BN_copy(t, p) && BN_sub_word(t, 1), put(t);        // p - 1
  put(p);                                                       // p
  ok = ok && BN_copy(t, p) && BN_add_word(t, 1), put(t);        // p + 1
  ok = ok && BN_copy(t, two) && BN_sub_word(t, 1), put(t);      // 2p - 1
  put(two);                                                     // 2p
  ok = ok && BN_copy(t, two) && BN_add_word(t, 1), put(t);      // 2p + 1
  s.ready = ok && i == 12;
  BN_free(p), BN_free(y8), BN_free(t), BN_free(two);
  return s;
}

// Built once, on the first signature checked; C++ makes the initialisation of a local static
// thread-safe. A failed build is kept too, and from then on every R is refused.
const smallOrderEncodings& smallOrder() {
  static const smallOrderEncodings s = buildSmallOrder();
  return s;
}

bool isSmallOrderEncoding(const std::uint8_t* r) {
  const smallOrderEncodings& s = smallOrder();
  if (!s.ready) return true;  // cannot tell: refuse rather than accept
  for (const auto& v : s.values)
    if (std::memcmp(v, r, 32) == 0) return true;
  return false;
}

// Cofactorless RFC 8032 verification: R' = [S]B - [k]A must encode to R byte for byte.
int verifyCore(const std::uint8_t sig[64], const std::uint8_t* msg, std::uint64_t len, EVP_PKEY* key) {
  // A null key means none is installed or OpenSSL could not make one; either way no signature
  // passes.
  if (!key) return -1;
  // One context per thread, freed with its thread: log sessions verify on threads that end.
  struct threadContext {
    EVP_MD_CTX* ctx = nullptr;
    ~threadContext() { EVP_MD_CTX_free(ctx); }
  };
  thread_local threadContext held;
  if (!held.ctx) held.ctx = EVP_MD_CTX_new();
  EVP_MD_CTX* ctx = held.ctx;
  if (!ctx) return -1;
  // Clears what the previous verification on this thread left, so that the context can take
  // another key.
  EVP_MD_CTX_reset(ctx);
  // Ed25519 does its own hashing, so no digest is named.
  if (EVP_DigestVerifyInit(ctx, nullptr, nullptr, nullptr, key) != 1) return -1;
  int r = EVP_DigestVerify(ctx, sig, 64, msg, std::size_t(len));
  // OpenSSL answers 0 for a wrong signature and may answer a negative number for other failures;
  // both become -1.
  return r == 1 ? 0 : -1;
}

// Bytes 0 to 31 of the signature are R and bytes 32 to 63 are S. Without the S < L rule, S + L
// would satisfy the same equation and give one message a second valid signature.
int checkRules(const std::uint8_t sig[64], const std::uint8_t publicKey[32]) {
  static const std::uint8_t zeros[32] = {};
  if (compareLE(sig + 32, kOrder) >= 0) return -1;        // S < L
  if (isSmallOrderEncoding(sig)) return -1;               // R not of small order
  if (std::memcmp(publicKey, zeros, 32) == 0) return -1;  // A given (decoding is checked by the verifier)
  return 0;
}

// ---------------------------------------------------------------- the signing key

// No key is all zeros: the verification rules refuse a zero key, so then no signature is valid. There is
// deliberately no built-in key: one whose private half anybody holds would make every forged hello genuine.
std::uint8_t currentKey[32] = {};
// The OpenSSL form of currentKey, owned here and freed by installKey when the next key replaces
// it.
EVP_PKEY* currentPkey = nullptr;
std::mutex keyLock;  // only taken when the key is set

// Frees the old key object at once, while ed25519Verify uses it without the lock. No verification
// may therefore be running during the call.
void installKey(const std::uint8_t (&key)[32]) {
  std::lock_guard<std::mutex> g(keyLock);
  std::memcpy(currentKey, key, 32);
  static const std::uint8_t zeros[32] = {};
  EVP_PKEY* fresh = std::memcmp(key, zeros, 32) == 0 ? nullptr
                                                     : EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key, 32);
  EVP_PKEY_free(currentPkey);
  currentPkey = fresh;
}

}  // namespace

void vxcProtocol::setSigningKey(const std::uint8_t (&key)[32]) { installKey(key); }

void vxcProtocol::clearSigningKey() {
  static const std::uint8_t none[32] = {};
  installKey(none);
}

bool vxcProtocol::hasSigningKey() {
  std::lock_guard<std::mutex> g(keyLock);
  return currentPkey != nullptr;
}

// Points at the live buffer, not a copy, so its contents change with the next installed key.
const std::uint8_t* vxcProtocol::signingKey() { return currentKey; }

bool vxcProtocol::loadSigningKey() {
  reg::Key k = reg::invalidKey;
  // Starting from "not found" makes a registry key that cannot be opened end in the same log line
  // as a missing value.
  int r = reg::errFileNotFound;
  // Larger than a key, so that a value of, say, 40 bytes fits and is then refused by the size
  // check below.
  std::uint8_t buffer[64];
  std::uint32_t size = sizeof buffer, type = 0;
  if (reg::openKey(reg::hklm, std::string_view("Software\\Varnex"), reg::query, &k) == reg::ok) {
    r = reg::queryValue(k, std::string_view("TerminalKey"), &type, buffer, &size);
    reg::closeKey(k);
  }
  if (r == reg::ok && type == reg::binary && size == 32) {
    std::uint8_t key[32];
    std::memcpy(key, buffer, 32);
    installKey(key);
    return true;
  }
  // Also drops a key installed earlier, so a failed load never leaves the old one in force.
  clearSigningKey();
  if (r == reg::errFileNotFound) vxcLog("TerminalKey is not set: no terminal signature is accepted.");
  else vxcLogAt("ERROR", kSource, 140, "TerminalKey is not a 32-byte binary value: no terminal signature is accepted.");
  return false;
}

// Builds a key object for this one call and leaves the installed key alone. A null message is
// accepted only with length 0.
int ed25519VerifyWithKey(const std::uint8_t signature[64], const std::uint8_t* message, std::uint64_t length,
                         const std::uint8_t publicKey[32]) {
  if (!signature || !publicKey || (!message && length)) return -1;
  if (checkRules(signature, publicKey) != 0) return -1;
  EVP_PKEY* key = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, publicKey, 32);
  // For an empty message the key pointer merely stands in for a non-null address; with length 0
  // nothing is read through it.
  int r = verifyCore(signature, message ? message : publicKey, length, key);
  EVP_PKEY_free(key);
  return r;
}

int ed25519Verify(const std::uint8_t signature[64], const std::uint8_t* message, std::uint64_t length) {
  if (!signature || (!message && length)) return -1;
  if (checkRules(signature, currentKey) != 0) return -1;
  return verifyCore(signature, message ? message : currentKey, length, currentPkey);
}

int ed25519IsValid(const std::uint8_t signature[64], const std::uint8_t* message, std::uint64_t length) {
  return ed25519Verify(signature, message, length) == 0 ? 1 : 0;
}

// ---------------------------------------------------------------- the hello

vxcHello::vxcHello(std::uint32_t sourceAddress)
    : version{}, name{}, mac(), item1(0), ip(sourceAddress), platform(1), genuine(0), login{} {}

// Text that does not fit is cut at 31 characters and the result stays NUL-ended. The buffer must
// already hold a NUL-ended string.
void vxcProtocol::appendVersionText(char (&version)[32], const char* text) {
  std::size_t used = std::strlen(version);
  while (*text && used + 1 < sizeof version) version[used++] = *text++;
  version[used] = 0;
}

// A 32-bit number has at most ten digits, so 16 characters are enough.
void vxcProtocol::appendVersionNumber(char (&version)[32], std::uint32_t number) {
  char digits[16];
  formatBoundedf(digits, sizeof digits, "%u", number);
  appendVersionText(version, digits);
}

void vxcProtocol::appendVersionDot(char (&version)[32]) {
  std::size_t used = std::strlen(version);
  if (used + 2 <= sizeof version) appendVersionText(version, ".");
}

// The numbers are taken out before the buffer is cleared, because the result is written over the
// text it came from.
bool vxcProtocol::formatVersion(char (&version)[32]) {
  std::uint32_t major = 0, minor = 0, patch = 0;
  if (parseVersion(version, major, minor, patch) < 0) return false;
  version[0] = 0;
  appendVersionNumber(version, major);
  appendVersionDot(version);
  appendVersionNumber(version, minor);
  appendVersionDot(version);
  appendVersionNumber(version, patch);
  return true;
}

namespace {

// The login travels reversed and masked with the MAC and the address; see the terminal's sender.
void decodeLogin(vxcHello& hello, const std::uint8_t* payload, std::uint32_t length) {
  // Counts UTF-16 units: 6 bytes give n = 3, and the first unit received lands in login[2]. Its
  // mask is mac.b[5] as high byte and a[3] as low byte; the next unit uses mac.b[0] and a[0].
  std::uint32_t n = length / 2;
  std::uint8_t a[4];
  std::memcpy(a, &hello.ip, 4);
  for (std::uint32_t k = 0; k < n; ++k) {
    std::uint16_t s = std::uint16_t(payload[2 * k] | payload[2 * k + 1] << 8);
    std::uint16_t key = std::uint16_t(hello.mac.b[(k + 5) % 6] << 8 | a[(k + 3) % 4]);
    hello.login[n - 1 - k] = char16_t(s ^ key);
  }
  // The caller admits at most 126 bytes, so n is at most 63 and the terminator fits the last slot.
  hello.login[n] = 0;
}

}  // namespace

// Fills hello as it reads, so after a refusal its contents are partial and must not be used.
bool vxcProtocol::parseHello(vxcHello& hello, const std::uint8_t* data, std::size_t length, int* refusedAt) {
  // The numbers passed to refuse are fixed identifiers that refusalCause translates; a new one
  // needs a case there.
  auto refuse = [refusedAt](int line) {
    if (!refusedAt) return reportRefusal(line);
    *refusedAt = line;
    return false;
  };
  if (length > vxcHelloMaxSize || (refusedAt && length == 0)) return refuse(10);
  streamIn in(data, std::uint32_t(length));
  if (in.readU8(kSource, 10) != vxcHelloByte) return refuse(10);

  if (!in.readString(hello.version)) {
    hello.version[0] = 0;
    return refuse(12);
  }
  if (!formatVersion(hello.version)) return refuse(17);
  if (!in.readString(hello.name)) return refuse(23);
  std::uint8_t mac[6];
  if (in.remaining() < 6) return refuse(28);
  in.readMAC(mac);
  hello.mac.setBytes(mac);
  if (!hello.mac.isValid()) return refuse(31);

  // Items may come in any order except the signature, and a repeated item overwrites the earlier
  // one. Each length is checked before its bytes are taken.
  while (in.remaining() > 0) {
    std::uint8_t type = in.readU8(kSource, 36);
    switch (type) {
      case 1:
        if (in.remaining() < 4) return refuse(43);
        std::memcpy(&hello.item1, in.take(4), 4);
        break;
      case 2:
      case 3:
      case 4: break;
      case 5:
        if (in.remaining() < 1) return refuse(51);
        hello.platform = in.readU8(kSource, 52);
        break;
      case 6:
        if (in.remaining() < 4) return refuse(56);
        // Replaces the source address given to the constructor. A login item is unmasked with the
        // address held at that moment, so this item has to precede it to count.
        std::memcpy(&hello.ip, in.take(4), 4);
        break;
      case 7: {
        // Testing for exactly 64 rather than at least 64 is what forces the signature to be the
        // last item.
        if (in.remaining() != 64) return refuse(63);
        const std::uint8_t* signature = in.take(64);
        // Leaves out the 64 signature bytes and the type byte before them: of a 120-byte hello the
        // first 55 bytes are signed.
        if (ed25519Verify(signature, data, length - 65) != 0) {
          if (refusedAt) {
            *refusedAt = refusedSignature;
            return false;
          }
          char peer[16];
          vxcLog("Peer %s: signature check failed.", ipToText(peer, hello.ip));
          return false;
        }
        // Set nowhere else. A hello without a signature also parses as true, so callers must look
        // at genuine to tell the two apart.
        hello.genuine = 1;
        break;
      }
      default: {
        if (in.remaining() < 1) return refuse(84);
        std::uint32_t l = in.readU8(kSource, 85);
        if (in.remaining() < l) return refuse(86);
        const std::uint8_t* payload = in.take(l);
        // A login of odd or unsuitable length is passed over like an unknown item and does not
        // refuse the hello.
        if (type == 8 && l >= 2 && l <= 126 && l % 2 == 0) decodeLogin(hello, payload, l);
        break;
      }
    }
  }
  return true;
}

const char* vxcProtocol::refusalCause(int refusedAt) {
  switch (refusedAt) {
    case refusedSignature: return "signature check failed";
    case 10: return "not a hello";
    case 12: return "version field bad";
    case 17: return "version text not of the form d.d.d or d.d.dd";
    case 23: return "host name field bad";
    case 28: return "MAC cut short";
    case 31: return "MAC not valid";
    case 43: return "item 1 cut short";
    case 51: return "item 5 cut short";
    case 56: return "item 6 cut short";
    case 63: return "signature item not followed by exactly 64 bytes";
    case 84: return "item without its length byte";
    case 86: return "item length beyond the datagram";
    default: return "malformed";
  }
}
