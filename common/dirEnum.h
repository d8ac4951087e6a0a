// Folder enumerators: the entries of one folder that match a Windows mask ("*", "?.?.??"), without "." and
// "..", sorted by name as the boot services' file system lists them. A derived class chooses the entries
// with accept(). After next() returns false the listing has ended; a further next() starts it again.
#pragma once

#include "platform/win/files.h"

#include <cstdint>
#include <vector>

class dirEnum {
 public:
  dirEnum(const char16_t* folder, const char* mask);
  virtual ~dirEnum();
  dirEnum(const dirEnum&) = delete;
  dirEnum& operator=(const dirEnum&) = delete;

  bool next();
  void close();
  virtual bool accept();

  const char16_t* name() const { return current_ ? current_->name.c_str() : u""; }
  const char16_t* fullPath() const { return fullPath_; }
  const char16_t* folder() const { return folder_; }
  bool isDirectory() const { return current_ && current_->isDir; }
  bool isLink() const { return current_ && current_->isLink; }
  std::uint64_t size() const { return current_ ? current_->size : 0; }
  bool running() const { return running_; }

 private:
  char16_t folder_[260];
  char mask_[32];
  char16_t fullPath_[260];
  std::vector<vxfs::DirEntry> entries_;
  std::size_t index_ = 0;
  const vxfs::DirEntry* current_ = nullptr;
  bool running_ = false;
};

// Files only.
class filesEnum : public dirEnum {
 public:
  filesEnum(const char16_t* folder, const char* mask) : dirEnum(folder, mask) {}
  bool accept() override { return !isDirectory(); }
};
