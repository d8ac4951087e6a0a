/*
 * Checks how a terminal's hello message is read, from single bounded reads up to the verdict on
 * its signature. The streamIn tests fix what a short read returns and leaves behind, the ed25519
 * tests hold the verifier to known vectors and to its extra refusal rules, and the parseHello
 * tests feed whole messages built with vxhello. Most expected failures are compared as
 * "source:line" places, which a ReportRecorder collects while it is alive, so it has to exist
 * before the call under test. The trusted signing key is shared state of vxcProtocol that lasts
 * from one test to the next.
 */
#include "common/streamInOps.h"
#include "common/vxc_protocol.h"
#include "platform/win/registry.h"
#include "tests/support/reportRecorder.h"
#include "tests/support/tempInstall.h"
#include "tools/helloBuilder.h"
#include "tools/terminalTestKey.h"

#include <cstring>
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <string>
#include <vector>

namespace {

using vxhello::bytes;

constexpr std::uint8_t kMac[6] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
constexpr std::uint32_t kSource = 0x0A0200C0;  // 192.0.2.10 as it lies in memory: C0 00 02 0A

// Turns two digits at a time into a byte. An odd last digit is ignored and an empty text gives an
// empty vector, which serves as the empty message of the first vector.
std::vector<std::uint8_t> hex(std::string_view text) {
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i + 1 < text.size(); i += 2)
    out.push_back(std::uint8_t(std::stoi(std::string(text.substr(i, 2)), nullptr, 16)));
  return out;
}

// ---------------------------------------------------------------- streamIn

TEST(streamIn, readsRefuseToPassTheEndAndKeepThePosition) {
  ReportRecorder rec;
  const std::uint8_t data[] = {1, 2, 3, 4, 5, 6};
  streamIn in(data, sizeof data);
  EXPECT_EQ(in.readU8("caller", 7), 1);
  // The bytes 2, 3, 4, 5 are read with the lowest first, giving 0x05040302.
  EXPECT_EQ(in.readU32("caller", 8), 0x05040302u);
  EXPECT_EQ(in.remaining(), 1u);
  EXPECT_EQ(in.readU32("caller", 9), 0u);  // short: reported, nothing taken
  EXPECT_EQ(in.remaining(), 1u);
  std::uint8_t two[2];
  EXPECT_FALSE(in.readBytes(two, 2));
  EXPECT_EQ(in.take(2), nullptr);
  EXPECT_FALSE(in.skip(2));
  EXPECT_EQ(in.remaining(), 1u);
  // The four failed calls above took nothing, so the last byte is still there to read.
  EXPECT_EQ(in.readU8("caller", 10), 6);
  // A failed read returns 0, which is also a legal value; only the report and remaining() tell the
  // two apart.
  EXPECT_EQ(in.readU8("caller", 11), 0);
  // One place for each failed call, in call order: readU32, readBytes, take, skip and the last
  // readU8. The numbers name the reader's own spots, while the caller's name and line travel in
  // the text.
  std::vector<std::string> want = {"streamInOps:62", "streamInOps:302", "streamInOps:310", "streamInOps:318",
                                   "streamInOps:60"};
  EXPECT_EQ(rec.places(), want);
  EXPECT_NE(rec.reports()[0].text.find("caller line 9"), std::string::npos);
}

TEST(streamIn, readStringCases) {
  struct row {
    const char* what;
    bytes data;
    bool ok;
    std::string text;
    std::uint32_t left;  // bytes left after the call
  };
  // A length of 32 with 31 letters and the NUL fills the 32-byte buffer exactly, so this is the
  // longest field that is accepted.
  bytes exact32 = {32, 0, 0, 0};
  for (int i = 0; i < 31; ++i) exact32.push_back('a');
  exact32.push_back(0);
  bytes over32 = {33, 0, 0, 0};
  over32.insert(over32.end(), 33, 'b');
  // The bytes left show how far a refused read got. A cut length field takes nothing, a length
  // that is too large takes only the four length bytes, and a field without its final NUL has been
  // taken whole.
  const row rows[] = {
      {"empty field", {0, 0, 0, 0, 9}, true, "", 1},
      {"text with NUL", {3, 0, 0, 0, 'h', 'i', 0}, true, "hi", 0},
      {"two NULs", {4, 0, 0, 0, 'h', 'i', 0, 0}, true, "hi", 0},
      {"last byte not NUL", {3, 0, 0, 0, 'h', 0, 'i'}, false, "", 0},
      {"length beyond the data", {5, 0, 0, 0, 'h', 0}, false, "", 2},
      {"length field cut", {1, 0, 0}, false, "", 3},
      {"32 bytes", exact32, true, std::string(31, 'a'), 0},
      {"33 bytes", over32, false, "", 33},
  };
  for (const auto& r : rows) {
    streamIn in(r.data.data(), std::uint32_t(r.data.size()));
    // The old content shows that a refused read still empties the buffer, so no caller sees stale
    // text.
    char out[32] = "junk";
    EXPECT_EQ(in.readString(out), r.ok) << r.what;
    EXPECT_EQ(std::string(out), r.text) << r.what;
    EXPECT_EQ(in.remaining(), r.left) << r.what;
  }
}

// ---------------------------------------------------------------- Ed25519

struct rfcVector {
  const char* secret;
  const char* pub;
  const char* message;
  const char* signature;
};
// RFC 8032 section 7.1, tests 1 to 3.
const rfcVector kVectors[] = {
    {"9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60",
     "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
     "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b"},
    {"4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb",
     "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
     "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00"},
    {"c5aa8df43f9f837bedb7442f31dcb7b166d38535076f094b85ce3a2e0b4458f7",
     "fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "af82",
     "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984dc6594a7c15e9716ed28dc027beceea1ec40a"},
};

TEST(ed25519, rfc8032VectorsVerifyAndAnyFlippedBitFails) {
  for (const auto& v : kVectors) {
    auto pub = hex(v.pub), msg = hex(v.message), sig = hex(v.signature);
    ASSERT_EQ(pub.size(), 32u);
    ASSERT_EQ(sig.size(), 64u);
    EXPECT_EQ(ed25519VerifyWithKey(sig.data(), msg.data(), msg.size(), pub.data()), 0) << v.pub;
    // Bits 0 and 255 are the ends of R, the first 32 bytes; bits 256 and 511 are the ends of S,
    // the last 32.
    for (std::size_t bit : {0u, 255u, 256u, 511u}) {
      auto bad = sig;
      bad[bit / 8] ^= std::uint8_t(1u << (bit % 8));
      EXPECT_EQ(ed25519VerifyWithKey(bad.data(), msg.data(), msg.size(), pub.data()), -1) << bit;
    }
    // Comparing the pointers is enough, since v refers to an element of kVectors itself. The first
    // vector gets the second one's key and the others get the first one's.
    auto otherKey = hex(kVectors[0].pub == v.pub ? kVectors[1].pub : kVectors[0].pub);
    EXPECT_EQ(ed25519VerifyWithKey(sig.data(), msg.data(), msg.size(), otherKey.data()), -1);
  }
}

// L, little-endian, and helpers for the rule tests.
const std::vector<std::uint8_t> kL = hex("edd3f55c1a631258d69cf7a2def9de1400000000000000000000000000000010");

// Adds two 32-byte little-endian numbers. A carry out of the top byte is dropped, which cannot
// happen for S + L: both are at most L, which is little more than 2^252, so the sum stays far
// below 2^256.
std::vector<std::uint8_t> addLE(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  std::vector<std::uint8_t> out(32);
  unsigned carry = 0;
  for (int i = 0; i < 32; ++i) {
    unsigned s = unsigned(a[i]) + b[i] + carry;
    out[i] = std::uint8_t(s);
    carry = s >> 8;
  }
  return out;
}

TEST(ed25519, signatureWithSAtOrAboveTheOrderIsRefused) {
  const auto& v = kVectors[1];
  auto pub = hex(v.pub), msg = hex(v.message), sig = hex(v.signature);
  std::vector<std::uint8_t> s(sig.begin() + 32, sig.end());
  // L is the order of the base point, so S + L satisfies the same curve equation as S. Only the
  // range check on S tells the copy from the original.
  auto sPlusL = addLE(s, kL);  // the same scalar mod L: a malleated copy of a valid signature
  std::memcpy(sig.data() + 32, sPlusL.data(), 32);
  EXPECT_EQ(ed25519VerifyWithKey(sig.data(), msg.data(), msg.size(), pub.data()), -1);
  // S = L is the smallest value outside the allowed range.
  std::memcpy(sig.data() + 32, kL.data(), 32);
  EXPECT_EQ(ed25519VerifyWithKey(sig.data(), msg.data(), msg.size(), pub.data()), -1);
}

// The 12 encodings of small-order points that rule 2 names, built from p and y8.
std::vector<std::vector<std::uint8_t>> smallOrderR() {
  BIGNUM *p = nullptr, *y8 = nullptr;
  // This is 2^255 - 19, the prime of the field.
  BN_dec2bn(&p, "57896044618658097711785492504343953926634992332820282019728792003956564819949");
  BN_dec2bn(&y8, "2707385501144840649318225287225658788936804267575313519463743609750303402022");
  // Writes the number lowest byte first, padded to 32 bytes. The largest one built here, 2p + 1 =
  // 2^256 - 37, still fits.
  auto le = [](const BIGNUM* n) {
    std::vector<std::uint8_t> out(32);
    BN_bn2lebinpad(n, out.data(), 32);
    return out;
  };
  BIGNUM* t = BN_new();
  std::vector<std::vector<std::uint8_t>> out;
  // Appends k * base, plus or minus the last number when one is given. With k = 0 the base falls
  // away, so addTo(p, 0, y8, false) gives y8 itself. The order of the calls matters to the forgery
  // test, which picks y8 by its index 2.
  auto addTo = [&](const BIGNUM* base, long k, const BIGNUM* plus, bool minus) {
    BN_copy(t, base);
    if (k > 1) BN_mul_word(t, static_cast<BN_ULONG>(k));
    if (k == 0) BN_zero(t);
    if (plus) minus ? BN_sub(t, t, plus) : BN_add(t, t, plus);
    out.push_back(le(t));
  };
  BIGNUM* one = BN_new();
  BN_one(one);
  addTo(p, 0, nullptr, false);  // 0
  addTo(p, 0, one, false);      // 1
  addTo(p, 0, y8, false);       // y8
  addTo(p, 1, y8, true);        // p - y8
  addTo(p, 1, y8, false);       // p + y8
  addTo(p, 2, y8, true);        // 2p - y8
  addTo(p, 1, one, true);       // p - 1
  addTo(p, 1, nullptr, false);  // p
  addTo(p, 1, one, false);      // p + 1
  addTo(p, 2, one, true);       // 2p - 1
  addTo(p, 2, nullptr, false);  // 2p
  addTo(p, 2, one, false);      // 2p + 1
  BN_free(p), BN_free(y8), BN_free(t), BN_free(one);
  return out;
}

TEST(ed25519, y8IsTheYOfAPointOfOrderEight) {
  // A point of order 8 doubles to a point of order 4, whose y is 0: with a = -1 that needs x^2 = -y^2,
  // and x^2 = (y^2 - 1) / (d y^2 + 1) on the curve, d = -121665/121666.
  BN_CTX* ctx = BN_CTX_new();
  BIGNUM *p = nullptr, *y = nullptr;
  BN_dec2bn(&p, "57896044618658097711785492504343953926634992332820282019728792003956564819949");
  BN_dec2bn(&y, "2707385501144840649318225287225658788936804267575313519463743609750303402022");
  BIGNUM *d = BN_new(), *num = BN_new(), *den = BN_new(), *y2 = BN_new(), *x2 = BN_new(), *minusY2 = BN_new();
  BIGNUM *a = BN_new(), *b = BN_new();
  BN_set_word(a, 121665);
  BN_set_word(b, 121666);
  // Division modulo p is multiplication by the inverse, so b becomes 1/121666 before it is
  // multiplied by 121665.
  BN_mod_inverse(b, b, p, ctx);
  BN_mod_mul(d, a, b, p, ctx);
  // Subtracting from p negates a value modulo p; the same step makes minusY2 below.
  BN_mod_sub(d, p, d, p, ctx);  // -121665/121666
  BN_mod_sqr(y2, y, p, ctx);
  BN_mod_sub(num, y2, BN_value_one(), p, ctx);
  BN_mod_mul(den, d, y2, p, ctx);
  BN_mod_add(den, den, BN_value_one(), p, ctx);
  BN_mod_inverse(den, den, p, ctx);
  BN_mod_mul(x2, num, den, p, ctx);
  BN_mod_sub(minusY2, p, y2, p, ctx);
  // Both sides are reduced to 0..p-1, so equal residues are equal numbers and a plain compare
  // decides.
  EXPECT_EQ(BN_cmp(x2, minusY2), 0);
  for (BIGNUM* n : {p, y, d, num, den, y2, x2, minusY2, a, b}) BN_free(n);
  BN_CTX_free(ctx);
}

TEST(ed25519, smallOrderRIsRefusedBeforeHashing) {
  const auto& v = kVectors[0];
  auto pub = hex(v.pub);
  auto sig = hex(v.signature);
  for (const auto& r : smallOrderR()) {
    std::memcpy(sig.data(), r.data(), 32);
    // S = 0 lies within the range allowed for S, so the refusal is not owed to the rule about S.
    std::memset(sig.data() + 32, 0, 32);
    EXPECT_EQ(ed25519VerifyWithKey(sig.data(), nullptr, 0, pub.data()), -1);
  }
}

// With a public key of small order, R = identity and S = 0 pass a bare cofactorless check for every
// message whose k is a multiple of the key's order: the rules must refuse them all.
TEST(ed25519, forgeriesUnderSmallOrderKeysAreRefused) {
  auto all = smallOrderR();
  std::vector<std::vector<std::uint8_t>> keys = {std::vector<std::uint8_t>(32, 0), all[2]};  // zero, y8
  // The number 1 in little-endian form: the first byte is given and the other 63 are set to zero
  // by the initializer.
  std::uint8_t sig[64] = {1};  // R = 1 (the identity), S = 0
  for (const auto& key : keys) {
    // Counts what OpenSSL alone accepts. The count is recorded and not asserted, because it
    // depends on the library's own checks; only the project's verifier has to refuse every
    // message.
    int bareAccepted = 0;
    // The key y = 0 has order 4 and y8 has order 8, so a bare check would pass about 16 and 8 of
    // these 64 messages. That is enough to make a missing rule show.
    for (std::uint32_t m = 0; m < 64; ++m) {
      // The library may refuse the key and return null. The condition then stops at pk, and
      // freeing null does nothing.
      EVP_PKEY* pk = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), 32);
      EVP_MD_CTX* ctx = EVP_MD_CTX_new();
      if (pk && EVP_DigestVerifyInit(ctx, nullptr, nullptr, nullptr, pk) == 1 &&
          EVP_DigestVerify(ctx, sig, 64, reinterpret_cast<const std::uint8_t*>(&m), 4) == 1)
        ++bareAccepted;
      EVP_MD_CTX_free(ctx);
      EVP_PKEY_free(pk);
      EXPECT_EQ(ed25519VerifyWithKey(sig, reinterpret_cast<const std::uint8_t*>(&m), 4, key.data()), -1) << m;
    }
    RecordProperty("bare_accepted", bareAccepted);
  }
}

// ---------------------------------------------------------------- the signing key setting

class signingKeyTest : public ::testing::Test {
 protected:
  vxtest::TempInstall install;
  // The key outlives the test, so the terminal test key is put back whatever the test cleared or
  // loaded.
  void TearDown() override { vxcProtocol::setSigningKey(vxtestkey::terminalPublic); }
  // Stores the TerminalKey value that loadSigningKey reads. Type and size are left to the test, so
  // that a value of the wrong length can be written too.
  void setValue(std::uint32_t type, const std::uint8_t* data, std::uint32_t size) {
    reg::Key k = reg::invalidKey;
    ASSERT_EQ(reg::createKey(reg::hklm, std::string_view("Software\\Varnex"), &k), reg::ok);
    ASSERT_EQ(reg::setValue(k, std::string_view("TerminalKey"), type, data, size), reg::ok);
    reg::closeKey(k);
  }
};

// Without the setting no key is trusted, least of all the project's test key, whose private half is public.
TEST_F(signingKeyTest, withoutTheSettingNoSignatureIsValid) {
  ReportRecorder rec;
  EXPECT_FALSE(vxcProtocol::loadSigningKey());
  EXPECT_FALSE(vxcProtocol::hasSigningKey());
  EXPECT_TRUE(rec.places().empty());  // a plain log line, not an error report
  auto sig = hex(kVectors[2].signature), msg = hex(kVectors[2].message);
  auto pub = hex(kVectors[2].pub);
  // With the key passed in, the same signature verifies, so the refusals that follow come from the
  // absent key and not from a bad signature.
  EXPECT_EQ(ed25519VerifyWithKey(sig.data(), msg.data(), msg.size(), pub.data()), 0);
  EXPECT_EQ(ed25519Verify(sig.data(), msg.data(), msg.size()), -1);
  // The two calls count in opposite ways: ed25519Verify gives 0 for a valid signature and -1
  // otherwise, ed25519IsValid gives 1 and 0.
  EXPECT_EQ(ed25519IsValid(sig.data(), msg.data(), msg.size()), 0);
}

TEST_F(signingKeyTest, registryValueReplacesTheDefaultAndABadOneKeepsIt) {
  auto other = hex(kVectors[2].pub);
  setValue(reg::binary, other.data(), 32);
  EXPECT_TRUE(vxcProtocol::loadSigningKey());
  EXPECT_EQ(std::memcmp(vxcProtocol::signingKey(), other.data(), 32), 0);
  auto sig = hex(kVectors[2].signature), msg = hex(kVectors[2].message);
  EXPECT_EQ(ed25519Verify(sig.data(), msg.data(), msg.size()), 0);
  EXPECT_EQ(ed25519IsValid(sig.data(), msg.data(), msg.size()), 1);

  // Created only now, so the list of places holds nothing but the report about the short value.
  ReportRecorder rec;
  setValue(reg::binary, other.data(), 31);
  EXPECT_FALSE(vxcProtocol::loadSigningKey());
  // A value of 31 bytes leaves no key at all: the one loaded just before is dropped, and the
  // signature that passed above now fails.
  EXPECT_FALSE(vxcProtocol::hasSigningKey());
  EXPECT_EQ(ed25519Verify(sig.data(), msg.data(), msg.size()), -1);
  EXPECT_EQ(rec.places(), std::vector<std::string>{"vxc-protocol:140"});
}

// ---------------------------------------------------------------- hellos

bytes basic() { return vxhello::head("6.2.79", "term-1", kMac); }

// What one parse left behind, copied out so that it can be checked after the recorder is gone. A
// plain log line shows up in lines but not in places.
struct parsed {
  bool ok = false;
  vxcHello hello{kSource};
  std::vector<std::string> places;
  std::vector<std::string> lines;
};

// Parses without a place to put the refusal, so parseHello reports it to the log itself.
parsed parse(const bytes& b) {
  ReportRecorder rec;
  parsed out;
  out.ok = false;
  out.ok = vxcProtocol::parseHello(out.hello, b.data(), b.size());
  out.places = rec.places();
  out.lines = rec.lines();
  return out;
}

// The outcome when the caller takes over telling the refusal; refusedAt stays 0 if nothing was
// refused.
struct parsedQuietly {
  bool ok = false;
  int refusedAt = 0;
  std::vector<std::string> lines;
};

parsedQuietly parseQuietly(const bytes& b) {
  ReportRecorder rec;
  parsedQuietly out;
  vxcHello hello(kSource);
  // The fourth argument receives the place of the refusal, and parseHello then logs nothing.
  out.ok = vxcProtocol::parseHello(hello, b.data(), b.size(), &out.refusedAt);
  out.lines = rec.lines();
  return out;
}

TEST(parseHello, helloEndingAfterTheMacTakesTheDefaults) {
  auto r = parse(basic());
  ASSERT_TRUE(r.ok);
  EXPECT_STREQ(r.hello.version, "6.2.79");
  EXPECT_STREQ(r.hello.name, "term-1");
  EXPECT_EQ(std::memcmp(r.hello.mac.b, kMac, 6), 0);
  EXPECT_EQ(r.hello.platform, 1u);
  EXPECT_EQ(r.hello.item1, 0u);
  EXPECT_EQ(r.hello.ip, kSource);
  EXPECT_EQ(r.hello.genuine, 0);
  EXPECT_EQ(r.hello.login[0], 0);
  EXPECT_TRUE(r.places.empty());
}

// Builds a hello by hand: the type byte 2, the version field exactly as given, an empty host field
// and the MAC. This lets a test send fields with missing or extra NULs.
bytes withVersionField(std::string_view field) {
  bytes b{2};
  vxhello::putField(b, field);
  vxhello::putU32(b, 0);
  b.insert(b.end(), kMac, kMac + 6);
  return b;
}

TEST(parseHello, versionFieldAndText) {
  struct row {
    std::string field;   // as it travels, NULs included
    const char* stored;  // null: refused
    int line;
  };
  // The lengths are written out because a string made from a bare literal would stop at its first
  // NUL. The version is stored as three numbers, so "5.4.08" becomes "5.4.8" and letters behind
  // the third are dropped. Place 12 means the field itself was bad, place 17 that three numbers
  // were not found.
  const row rows[] = {
      {std::string("5.4.80\0", 7), "5.4.80", 0},   {std::string("5.4.08\0", 7), "5.4.8", 0},
      {std::string("5.4.8a\0", 7), "5.4.8", 0},    {std::string("5.4.80x\0", 8), "5.4.80", 0},
      {std::string("5.4.80\0\0", 8), "5.4.80", 0}, {std::string("5.4\0", 4), nullptr, 17},
      {std::string("", 0), nullptr, 17},           {std::string("5.4.80\0x", 8), nullptr, 12},
      {std::string("5.4.80", 6), nullptr, 12},     {std::string(33, '\0'), nullptr, 12},
  };
  for (const auto& r : rows) {
    auto got = parse(withVersionField(r.field));
    EXPECT_EQ(got.ok, r.stored != nullptr) << r.field;
    if (r.stored) {
      EXPECT_STREQ(got.hello.version, r.stored);
    } else {
      EXPECT_EQ(got.places, std::vector<std::string>{"vxc-protocol:" + std::to_string(r.line)}) << r.field;
      // A field that could not be read leaves the version empty; for place 17 nothing is required
      // of the text.
      if (r.line == 12) {
        EXPECT_EQ(got.hello.version[0], 0);
      }
    }
  }
}

TEST(parseHello, refusalsReportTheirLine) {
  struct row {
    const char* what;
    bytes data;
    std::vector<std::string> places;
  };
  // Takes its hello by value, so the caller's copy keeps its full length.
  auto cut = [](bytes b, std::size_t drop) {
    b.resize(b.size() - drop);
    return b;
  };
  auto plus = [](bytes b, std::initializer_list<std::uint8_t> extra) {
    b.insert(b.end(), extra);
    return b;
  };
  bytes badHost = {2};
  vxhello::putField(badHost, std::string("6.2.79\0", 7));
  vxhello::putField(badHost, "host");  // no NUL
  badHost.insert(badHost.end(), kMac, kMac + 6);
  const std::uint8_t zeroMac[6] = {}, fourMac[6] = {0x44, 0x44, 0x44, 0x44, 0x44, 0x44},
                     ffMac[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  // The empty hello has two places because the reader reports its own short read before the parser
  // refuses the message. The item rows declare more than is there: {9, 3, 1, 2} announces three
  // bytes and brings two.
  const row rows[] = {
      {"empty", {}, {"streamInOps:60", "vxc-protocol:10"}},
      {"a request", {1}, {"vxc-protocol:10"}},
      {"version length cut", {2, 6, 0}, {"vxc-protocol:12"}},
      {"host not NUL-ended", badHost, {"vxc-protocol:23"}},
      {"MAC cut", cut(basic(), 1), {"vxc-protocol:28"}},
      {"MAC zero", vxhello::head("6.2.79", "h", zeroMac), {"vxc-protocol:31"}},
      {"MAC 44", vxhello::head("6.2.79", "h", fourMac), {"vxc-protocol:31"}},
      {"MAC broadcast", vxhello::head("6.2.79", "h", ffMac), {"vxc-protocol:31"}},
      {"item 1 cut", plus(basic(), {1, 1, 2, 3}), {"vxc-protocol:43"}},
      {"item 5 cut", plus(basic(), {5}), {"vxc-protocol:51"}},
      {"item 6 cut", plus(basic(), {6, 1}), {"vxc-protocol:56"}},
      {"item without length", plus(basic(), {9}), {"vxc-protocol:84"}},
      {"item length beyond", plus(basic(), {9, 3, 1, 2}), {"vxc-protocol:86"}},
      {"login length beyond", plus(basic(), {8, 4, 1, 2}), {"vxc-protocol:86"}},
  };
  for (const auto& r : rows) {
    auto got = parse(r.data);
    EXPECT_FALSE(got.ok) << r.what;
    EXPECT_EQ(got.places, r.places) << r.what;
    // A caller that tells refusals itself gets the same place, and nothing is logged.
    auto quiet = parseQuietly(r.data);
    EXPECT_FALSE(quiet.ok) << r.what;
    EXPECT_TRUE(quiet.lines.empty()) << r.what;
    // The last place is the parser's own, which is the one refusedAt carries.
    EXPECT_EQ("vxc-protocol:" + std::to_string(quiet.refusedAt), r.places.back()) << r.what;
  }
  bytes big = basic();
  // The filler is a run of items of type 2, which have no payload and would parse one by one, so
  // it is the size of 2049 bytes that gets this refused.
  big.resize(2049, 2);
  EXPECT_FALSE(parse(big).ok);
}

TEST(parseHello, itemsInAnyOrderLaterOnesWin) {
  bytes b = basic();
  b.insert(b.end(), {2, 3, 4});  // three items without payload
  vxhello::item1(b, 0xA1B2C3D4);
  vxhello::platform(b, 3);
  // Types 9 and 0 have no meaning to the parser, which uses their length byte to step over them,
  // even when that length is zero.
  vxhello::raw(b, 9, {1, 2, 3});
  vxhello::raw(b, 0, {});
  vxhello::platform(b, 4);
  vxhello::address(b, 0x070200C0);
  auto r = parse(b);
  ASSERT_TRUE(r.ok) << ::testing::PrintToString(r.places);
  EXPECT_EQ(r.hello.item1, 0xA1B2C3D4u);
  EXPECT_EQ(r.hello.platform, 4u);
  EXPECT_EQ(r.hello.ip, 0x070200C0u);
}

TEST(parseHello, loginIsUnmaskedWithTheAddressInForceWhenItIsRead) {
  const std::uint32_t item6 = 0x630200C0;
  // Item 6 first: the login is masked with item 6's address.
  bytes before = basic();
  vxhello::address(before, item6);
  vxhello::login(before, u"ivan.petrov", kMac, item6);
  auto r1 = parse(before);
  ASSERT_TRUE(r1.ok);
  EXPECT_EQ(std::u16string(r1.hello.login), u"ivan.petrov");
  // Item 6 after: the login was read with the source address; item 6 still becomes the address.
  bytes after = basic();
  vxhello::login(after, u"Пётр", kMac, kSource);
  vxhello::address(after, item6);
  auto r2 = parse(after);
  ASSERT_TRUE(r2.ok);
  EXPECT_EQ(std::u16string(r2.hello.login), u"Пётр");
  EXPECT_EQ(r2.hello.ip, item6);
  // Masked with the wrong address the text comes out different.
  bytes wrong = basic();
  vxhello::login(wrong, u"ivan", kMac, item6);
  EXPECT_NE(std::u16string(parse(wrong).hello.login), u"ivan");
}

TEST(parseHello, loginLengths) {
  struct row {
    std::size_t payload;  // bytes of item 8
    std::size_t units;    // login units taken (0: passed over)
  };
  // A login unit is two bytes, so 126 bytes give 63 units. An odd length, an empty item and the 64
  // units of 128 bytes are passed over without refusing the hello.
  const row rows[] = {{126, 63}, {2, 1}, {127, 0}, {128, 0}, {0, 0}, {5, 0}};
  for (const auto& r : rows) {
    bytes b = basic();
    bytes payload(r.payload, 0x41);
    vxhello::raw(b, 8, payload);
    auto got = parse(b);
    ASSERT_TRUE(got.ok) << r.payload;
    // size() counts up to the first zero unit, so the filler must not unmask to one.
    EXPECT_EQ(std::u16string(got.hello.login).size(), r.units) << r.payload;
  }
  // A later item 8 that is passed over leaves the earlier login.
  bytes b = basic();
  vxhello::login(b, u"anna", kMac, kSource);
  vxhello::raw(b, 8, bytes(5, 1));
  EXPECT_EQ(std::u16string(parse(b).hello.login), u"anna");
}

TEST(parseHello, signedHelloIsGenuineUnderTheTerminalKey) {
  vxcProtocol::setSigningKey(vxtestkey::terminalPublic);
  bytes b = basic();
  vxhello::item1(b, 0x11223344);
  vxhello::platform(b, 2);
  // The signature covers what is in b so far, so the other items have to be added first.
  ASSERT_TRUE(vxhello::sign(b, vxtestkey::terminalSeed));
  auto r = parse(b);
  ASSERT_TRUE(r.ok) << ::testing::PrintToString(r.places);
  EXPECT_EQ(r.hello.genuine, 1);
  // The same bytes again (a replay) are still a valid hello: the protocol carries no nonce.
  EXPECT_TRUE(parse(b).ok);
  // Without a key no signature is valid: the same hello is refused like a forged one.
  vxcProtocol::clearSigningKey();
  EXPECT_FALSE(parse(b).ok);
}

TEST(parseHello, signatureCoversEveryByteBeforeItsItemAndNothingAfter) {
  bytes good = basic();
  vxhello::platform(good, 2);
  ASSERT_TRUE(vxhello::sign(good, vxtestkey::terminalSeed));
  // The signature item is 65 bytes: its type byte and 64 bytes of signature.
  const std::size_t itemAt = good.size() - 65;
  for (std::size_t i = 1; i < itemAt; ++i) {
    bytes bad = good;
    bad[i] ^= 0x01;
    auto r = parse(bad);
    // A flipped bit may change a type or a length, so that the signature is read as part of
    // something else and the hello still parses. The rule is therefore that it must not come out
    // both accepted and genuine.
    EXPECT_FALSE(r.ok && r.hello.genuine) << "byte " << i;
  }
  bytes tampered = good;
  // Offset 10 from the type byte is byte 9 of the signature, inside R.
  tampered[itemAt + 10] ^= 0x20;
  auto r = parse(tampered);
  EXPECT_FALSE(r.ok);
  ASSERT_EQ(r.lines.size(), 1u);
  EXPECT_NE(r.lines[0].find("Peer 192.0.2.10: signature check failed."), std::string::npos);
  auto quiet = parseQuietly(tampered);
  EXPECT_FALSE(quiet.ok);
  // A failed signature has its own refusal value, so a caller can tell it from a malformed hello.
  EXPECT_EQ(quiet.refusedAt, vxcProtocol::refusedSignature);
  EXPECT_TRUE(quiet.lines.empty());
}

TEST(parseHello, signatureItemNeedsExactly64BytesAndTheRightKey) {
  // Item 7 has no length byte: everything after its type has to be the 64 bytes. With 65 the
  // parser does not take 64 and read on, so the signature must be the last item.
  for (std::size_t n : {63u, 65u}) {
    bytes b = basic();
    b.push_back(7);
    b.insert(b.end(), n, 0x11);
    auto r = parse(b);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.places, std::vector<std::string>{"vxc-protocol:63"}) << n;
  }
  // Signed with another key: the "Peer" line names item 6's address when it came first.
  bytes b = basic();
  vxhello::address(b, 0x2A0200C0);
  std::uint8_t otherSeed[32];
  auto seedBytes = hex(kVectors[0].secret);
  std::memcpy(otherSeed, seedBytes.data(), 32);
  ASSERT_TRUE(vxhello::sign(b, otherSeed));
  auto r = parse(b);
  EXPECT_FALSE(r.ok);
  ASSERT_EQ(r.lines.size(), 1u);
  EXPECT_NE(r.lines[0].find("Peer 192.0.2.42: signature check failed."), std::string::npos);
}

}  // namespace
