// The user's temporary folder ($TMPDIR) pointed into a test's own folder for the life of the object, and put
// back afterwards: the console's temporary files have fixed names, which test programs running side by side
// would otherwise share and delete under each other.
#pragma once

#include <cstdlib>
#include <string>

namespace vxtest {

class PrivateTmp {
 public:
  explicit PrivateTmp(const std::string& folder) {
    if (const char* tmp = std::getenv("TMPDIR")) {
      hadTmp_ = true;
      saved_ = tmp;
    }
    ::setenv("TMPDIR", folder.c_str(), 1);
  }
  ~PrivateTmp() {
    if (hadTmp_) ::setenv("TMPDIR", saved_.c_str(), 1);
    else ::unsetenv("TMPDIR");
  }
  PrivateTmp(const PrivateTmp&) = delete;
  PrivateTmp& operator=(const PrivateTmp&) = delete;

 private:
  std::string saved_;
  bool hadTmp_ = false;
};

}  // namespace vxtest
