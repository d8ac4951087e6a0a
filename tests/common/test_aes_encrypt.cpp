/*
 * Checks the password digest, the cipher built on it, the key file reader and the registry
 * settings that alter them. Expected digests are worked out here with OpenSSL's MD5, so the unit
 * is not compared with itself. A digest serves as key material, the cipher turns a 32-character
 * hash text into 48 bytes, and the key file holds those bytes. The settings are shared by all
 * calls, so the fixture resets them around each test. Its recorder shows which refusals are
 * reported and which stay silent.
 */
#include "common/aes_encrypt.h"
#include "common/fileio.h"
#include "platform/win/registry.h"
#include "tests/support/reportRecorder.h"
#include "tests/support/tempInstall.h"
#include "tests/support/varnexKeyValues.h"

#include <cstring>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <string>

namespace {

// Returns the 16 raw bytes, not hexadecimal text, because the result is fed into a second round.
std::string md5(const std::string& bytes) {
  unsigned char out[16];
  unsigned int n = 0;
  EVP_Digest(bytes.data(), bytes.size(), out, &n, EVP_md5(), nullptr);
  return std::string(reinterpret_cast<char*>(out), 16);
}

// MD5(MD5(p) | byte | p) computed independently of the unit.
std::string expectedDigest(const std::string& password, unsigned char byte) {
  // For "secret" the outer round covers 16 + 1 + 6 = 23 bytes. The cast makes the number one
  // character of the string.
  return md5(md5(password) + char(byte) + password);
}

std::string digestOf(const char* password) {
  std::uint8_t out[16];
  EXPECT_TRUE(passwordDigest(password, out));
  return std::string(reinterpret_cast<char*>(out), 16);
}

using vxtest::setHklm;

class aesTest : public vxtest::TempInstallTest {
 protected:
  // Reset before and after, so that neither an earlier test's settings nor the ones loaded here
  // reach another test.
  void SetUp() override { aesResetSettings(); }
  void TearDown() override { aesResetSettings(); }
  ReportRecorder recorder;
};

TEST_F(aesTest, digestCountsTheFirstSixteenPlainBytes) {
  EXPECT_EQ(digestOf(""), expectedDigest("", 0x5a));
  EXPECT_EQ(digestOf("secret"), expectedDigest("secret", 0x5a));
  EXPECT_EQ(digestOf("0123456789abcdef"), expectedDigest("0123456789abcdef", 0x5a));
  // Nineteen characters give the same digest as their first sixteen.
  EXPECT_EQ(digestOf("0123456789abcdefXYZ"), digestOf("0123456789abcdef"));
  // A byte with bit 7 set inside the counted 16 fails and leaves the output alone; after them it is not read.
  std::uint8_t out[16];
  // The filler makes even a partly written output visible after the refusal.
  std::memset(out, 0x11, sizeof out);
  EXPECT_FALSE(passwordDigest("abc\x80", out));
  for (std::uint8_t b : out) EXPECT_EQ(b, 0x11);
  EXPECT_EQ(digestOf("0123456789abcdef\xff"), digestOf("0123456789abcdef"));
  // Callers that skip the bit-7 test get the same steps.
  std::uint8_t raw[16];
  // Both bytes have bit 7 set. passwordDigest would refuse them, but this entry point takes a
  // length and hashes them as they are.
  passwordDigestBytes(reinterpret_cast<const std::uint8_t*>("\xe4\xf6"), 2, raw);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(raw), 16), expectedDigest("\xe4\xf6", 0x5a));
}

TEST_F(aesTest, hashTextIsLowerCaseHexHighNibbleFirst) {
  std::uint8_t digest[16];
  // Gives 0a, 1b, 2c and so on, where swapped nibbles would show: 0a would read a0. The last byte
  // gets no 10 added, because 255 + 10 would wrap to 09 instead of staying ff.
  for (int i = 0; i < 16; ++i) digest[i] = std::uint8_t(i * 17 + (i == 15 ? 0 : 10));
  char text[33];
  passwordHashText(digest, text);
  EXPECT_STREQ(text, "0a1b2c3d4e5f708192a3b4c5d6e7f8ff");
}

TEST_F(aesTest, hashRoundTripsThroughTheCipher) {
  std::uint8_t key[16];
  ASSERT_TRUE(aesKeyMaterial(key));
  const char* hash = "0123456789abcdef0123456789abcdef";
  std::uint8_t cipher[kAesOutputSize];
  // The length goes in as the input size and comes back as the output size, so it is set again
  // before the calls that follow.
  std::int32_t length = 32;
  ASSERT_TRUE(aesEncrypt(key, reinterpret_cast<const std::uint8_t*>(hash), cipher, &length));
  // Padding is added even to whole blocks, so 32 bytes grow by a full block of 16 to 48. A zero
  // byte follows the output and is not counted.
  EXPECT_EQ(length, 48);
  EXPECT_EQ(cipher[48], 0);
  std::uint8_t plain[kAesOutputSize];
  length = 48;
  ASSERT_TRUE(aesDecrypt(key, cipher, plain, &length));
  EXPECT_EQ(length, 32);
  EXPECT_EQ(std::memcmp(plain, hash, 32), 0);
  EXPECT_EQ(plain[32], 0);
  // Other key material is not detected: the call succeeds with something that is not the plain text.
  std::uint8_t other[16];
  ASSERT_TRUE(passwordDigest("other", other));
  // Key material that starts with zero counts as empty and is refused, so a digest that happens to
  // start that way is changed to keep the next call meaningful.
  if (other[0] == 0) other[0] = 1;
  length = 48;
  EXPECT_TRUE(aesDecrypt(other, cipher, plain, &length));
  EXPECT_NE(std::memcmp(plain, hash, 32), 0);
  EXPECT_TRUE(recorder.reports().empty());
}

TEST_F(aesTest, refusesEmptyKeyMaterialAndOversizedInput) {
  // Only the first byte decides: the 1 and 2 after it do not make this key usable, while setting
  // it to 7 below does.
  std::uint8_t key[16] = {0, 1, 2};
  std::uint8_t in[kAesOutputSize] = {}, out[kAesOutputSize];
  std::int32_t length = 32;
  EXPECT_FALSE(aesEncrypt(key, in, out, &length));
  EXPECT_FALSE(aesDecrypt(key, in, out, &length));
  key[0] = 7;
  // 240 is a multiple of 16 and would grow to 256, which is refused. 239 needs one byte of padding
  // and ends at 240, the largest size accepted here.
  length = 240;
  EXPECT_FALSE(aesEncrypt(key, in, out, &length));
  length = 239;
  EXPECT_TRUE(aesEncrypt(key, in, out, &length));
  EXPECT_EQ(length, 240);
  auto reports = recorder.reports();
  // Stops the test before the indexing below if a report is missing. They follow the calls:
  // encrypting and decrypting with an empty key, then the oversized input.
  ASSERT_EQ(reports.size(), 3u);
  EXPECT_EQ(reports[0].line, 137);
  EXPECT_EQ(reports[1].line, 147);
  EXPECT_EQ(reports[2].line, 140);
  EXPECT_EQ(reports[0].source, "..\\..\\common\\aes_encrypt");
}

TEST_F(aesTest, keyFileSizesAndTypeByte) {
  std::uint8_t key[16];
  ASSERT_TRUE(aesKeyMaterial(key));
  const char* hash = "ffeeddccbbaa99887766554433221100";
  std::uint8_t cipher[kAesOutputSize];
  std::int32_t length = 32;
  ASSERT_TRUE(aesEncrypt(key, reinterpret_cast<const std::uint8_t*>(hash), cipher, &length));
  const std::string c(reinterpret_cast<char*>(cipher), 48);
  const std::string path = install.folder(fileio::keys) + "HTTPS_key.vxc";
  const std::u16string consolePath = vxtest::TempInstall::console(path);
  struct {
    std::string bytes;
    // Accepted are the 48 cipher bytes alone, or 49 with the character 0 in front. A leading 1 is
    // refused despite the same size, and so are 47 and 50 bytes.
    bool accepted;
  } cases[] = {{c, true}, {"0" + c, true}, {"1" + c, false}, {c.substr(0, 47), false}, {c + "00", false}};
  for (const auto& k : cases) {
    install.writeFile(path, k.bytes);
    std::uint8_t out[kAesOutputSize];
    EXPECT_EQ(aesReadKeyFile(consolePath, out), k.accepted) << k.bytes.size();
    if (k.accepted) {
      // A string comparison works because the reader ends the decrypted text with a zero byte.
      EXPECT_STREQ(reinterpret_cast<char*>(out), hash);
    }
  }
  std::uint8_t out[kAesOutputSize];
  install.writeFile(path, "");
  EXPECT_FALSE(aesReadKeyFile(consolePath, out));
  EXPECT_FALSE(install.exists(path));  // an empty key file is removed
  // The file is gone by now, so this covers a missing file; like the other refusals, it adds no
  // report.
  EXPECT_FALSE(aesReadKeyFile(consolePath, out));
  EXPECT_TRUE(recorder.reports().empty());
}

TEST_F(aesTest, settingsChangeTheDigestAndTheCipher) {
  std::uint8_t before[16];
  ASSERT_TRUE(aesKeyMaterial(before));
  const std::uint32_t byte = 0x21;
  setHklm("PasswordDigestByte", reg::dword, &byte, 4);
  const std::uint8_t salt[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  setHklm("AesSalt", reg::binary, salt, 8);
  const std::u16string phrase = u"Abcdefghij12345";
  // The size is in bytes and includes the terminator: (15 + 1) * 2 = 32.
  setHklm("AesPassPhrase", reg::sz, phrase.c_str(), std::uint32_t((phrase.size() + 1) * 2));
  EXPECT_TRUE(aesLoadSettings());
  EXPECT_EQ(digestOf("pw"), expectedDigest("pw", 0x21));
  std::uint8_t after[16];
  ASSERT_TRUE(aesKeyMaterial(after));
  // The key material is the digest of the pass phrase, so the changed digest byte affects it as
  // well.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(after), 16), expectedDigest("Abcdefghij12345", 0x21));
  EXPECT_TRUE(recorder.reports().empty());

  // Malformed values are reported and the defaults kept.
  const std::uint32_t big = 256;
  setHklm("PasswordDigestByte", reg::dword, &big, 4);
  setHklm("AesSalt", reg::binary, salt, 7);
  const std::u16string shortPhrase = u"short";
  setHklm("AesPassPhrase", reg::sz, shortPhrase.c_str(), std::uint32_t((shortPhrase.size() + 1) * 2));
  EXPECT_FALSE(aesLoadSettings());
  EXPECT_EQ(recorder.reports().size(), 3u);
  // The byte is 5a again and not the 21 loaded before: a malformed value falls back to the
  // default, not to the last good setting.
  EXPECT_EQ(digestOf("pw"), expectedDigest("pw", 0x5a));
  std::uint8_t defaults[16];
  ASSERT_TRUE(aesKeyMaterial(defaults));
  EXPECT_EQ(std::memcmp(defaults, before, 16), 0);
}

}  // namespace
