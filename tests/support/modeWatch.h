// Watches a folder for files whose mode or owner changed after they were made (inotify IN_ATTRIB on a new
// entry). A file written private must be made private: created 0600, never created open and narrowed later,
// which leaves a window in which another user opens it and keeps reading what is written afterwards.
#pragma once

#include <poll.h>
#include <set>
#include <string>
#include <sys/inotify.h>
#include <unistd.h>

namespace vxtest {

class ModeWatch {
 public:
  explicit ModeWatch(const std::string& folder) {
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ >= 0) ::inotify_add_watch(fd_, folder.c_str(), IN_CREATE | IN_ATTRIB | IN_MOVED_FROM);
  }
  ~ModeWatch() {
    if (fd_ >= 0) ::close(fd_);
  }
  ModeWatch(const ModeWatch&) = delete;
  ModeWatch& operator=(const ModeWatch&) = delete;

  bool ok() const { return fd_ >= 0; }

  // The names of entries made since the watch began whose mode changed before they were renamed away.
  std::set<std::string> changedAfterCreation() {
    alignas(inotify_event) char buf[16384];
    for (;;) {
      ssize_t n = ::read(fd_, buf, sizeof buf);
      if (n <= 0) break;
      for (char* p = buf; p < buf + n;) {
        auto* e = reinterpret_cast<inotify_event*>(p);
        std::string name = e->len ? std::string(e->name) : std::string();
        if (e->mask & IN_CREATE) created_.insert(name);
        else if ((e->mask & IN_ATTRIB) && created_.count(name)) changed_.insert(name);
        else if (e->mask & IN_MOVED_FROM) created_.erase(name);
        p += sizeof(inotify_event) + e->len;
      }
    }
    return changed_;
  }

 private:
  int fd_ = -1;
  std::set<std::string> created_, changed_;
};

}  // namespace vxtest
