// A symbolic link planted where the console appends to, checks or reads a file of its own, pointing out of the
// installation: at nothing (a name in a folder of someone else's where no file is yet) or at someone else's
// file. The console runs as root, so whatever goes through such a link lands where the planter chose. After the
// console has had its go, passedThrough() tells what went through: a target that was created, a target whose
// bytes changed, or a link that is no longer the link that was planted.
//
//   for (vxtest::LinkTo to : vxtest::allLinkKinds) {
//       vxtest::PlantedLink link(install.folder(10) + "vxc.log", to);
//       ... the console writes its log ...
//       EXPECT_EQ(link.passedThrough(), "") << link.kind();
//   }
#pragma once

#include "platform/win/files.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace vxtest {

enum class LinkTo { nothing, aFile };
inline constexpr LinkTo allLinkKinds[] = {LinkTo::nothing, LinkTo::aFile};

class PlantedLink {
 public:
  static constexpr const char* theirBytes = "someone else's file\n";

  // Plants the link at `at` (a native path; whatever is there is removed first).
  PlantedLink(const std::string& at, LinkTo to) : at_(at), to_(to) {
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/vxlink-XXXXXX";
    if (!::mkdtemp(folder.data())) {
      ADD_FAILURE() << "cannot make the link's folder: " << std::strerror(errno);
      return;
    }
    folder_ = folder;
    target_ = folder_ + "/theirs";
    if (to_ == LinkTo::aFile) std::ofstream(target_, std::ios::binary) << theirBytes;
    ::unlink(at_.c_str());
    if (::symlink(target_.c_str(), at_.c_str()) != 0)
      ADD_FAILURE() << "cannot plant a link at " << at_ << ": " << std::strerror(errno);
  }
  ~PlantedLink() {
    ::unlink(at_.c_str());
    if (!folder_.empty()) vxfs::removeTree(vxfs::consolePath(folder_));
  }
  PlantedLink(const PlantedLink&) = delete;
  PlantedLink& operator=(const PlantedLink&) = delete;

  const char* kind() const { return to_ == LinkTo::nothing ? "a link to nothing" : "a link to someone's file"; }
  const std::string& target() const { return target_; }

  // "" when nothing went through the link; else what did.
  std::string passedThrough() const {
    struct stat st {};
    if (to_ == LinkTo::nothing && ::lstat(target_.c_str(), &st) == 0) return "a file was made at the link's target";
    if (to_ == LinkTo::aFile) {
      std::ifstream in(target_, std::ios::binary);
      std::ostringstream bytes;
      bytes << in.rdbuf();
      if (bytes.str() != theirBytes) return "the target's bytes changed to \"" + bytes.str() + "\"";
    }
    char points[4096];
    const ssize_t n = ::readlink(at_.c_str(), points, sizeof points);
    if (n < 0 || std::string(points, std::size_t(n)) != target_) return "the link is gone or changed";
    return "";
  }

 private:
  std::string at_, folder_, target_;
  LinkTo to_;
};

}  // namespace vxtest
