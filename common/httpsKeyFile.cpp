#include "common/httpsKeyFile.h"

#include "common/aes_encrypt.h"
#include "common/consoleMessages.h"
#include "common/fileio.h"
#include "common/vxcLog.h"
#include "platform/win/files.h"
#include "platform/win/msgbox.h"

#include <cerrno>
#include <cstring>
#include <string>

namespace {

constexpr const char* kSource = "..\\..\\common\\utilities_common";

}  // namespace

bool writeHttpsKeyFile(char* password) {
  if (!password) {
    vxcLogError(kSource, 12);
    return false;
  }
  password[16] = 0;
  const std::size_t n = std::strlen(password);
  std::uint8_t digest[16];
  passwordDigestBytes(reinterpret_cast<const std::uint8_t*>(password), n, digest);
  char hash[33];
  passwordHashText(digest, hash);

  std::uint8_t key[16];
  if (!aesKeyMaterial(key)) return false;
  std::uint8_t cipher[kAesOutputSize];
  std::int32_t length = 32;
  if (!aesEncrypt(key, reinterpret_cast<const std::uint8_t*>(hash), cipher, &length)) return false;
  if (length <= 0) {
    vxcLogError(kSource, 20);
    return false;
  }

  std::u16string path(fileio::folder(fileio::keys));
  path += u"HTTPS_key.vxc";
  if (path.size() > 259) path.resize(259);

  // The HTTPS service reads this file at any moment: it gets the old key or the new one, never an empty or cut
  // file (its reader even deletes an empty one). So the bytes go to a temporary file that replaces the old one,
  // a file that is its owner's alone from its creation on.
  const int fd = vxfs::open(path, vxfs::OpenMode::replacePrivate);
  if (fd < 0) {
    vxcLogError(kSource, 37);
    return false;
  }
  std::uint8_t bytes[1 + kAesOutputSize];
  bytes[0] = '0';
  std::memcpy(bytes + 1, cipher, std::size_t(length));
  const std::size_t total = 1 + std::size_t(length);
  const long put = vxfs::write(fd, bytes, total);
  const int error = put < 0 ? errno : ENOSPC;
  const bool written = put == long(total);
  if (!written) {
    vxfs::close(fd, false);
    errno = error;
    vxcLogError(kSource, 43);
    return false;
  }
  if (!vxfs::close(fd, true)) {
    vxcLogError(kSource, 44);
    return false;
  }
  return true;
}
