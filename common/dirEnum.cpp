/*
 * Walks one folder from a snapshot: the first next() lists it into a vector, and later calls step
 * through that vector, leaving the current entry and its full path for the accessors. When the
 * entries run out, close() drops them.
 */
#include "common/dirEnum.h"

#include "common/textCopy.h"

#include <cstring>

dirEnum::dirEnum(const char16_t* folder, const char* mask) {
  wcopyBounded(folder_, 260, folder ? folder : u"");
  std::size_t n = 0;
  while (folder_[n]) ++n;
  // "/" counts as a separator too: the folders from the registry may end in either.
  if ((n == 0 || (folder_[n - 1] != u'\\' && folder_[n - 1] != u'/')) && n + 1 < 260) {
    folder_[n] = u'\\';
    folder_[n + 1] = 0;
  }
  copyBounded(mask_, sizeof mask_, mask ? mask : "");
  fullPath_[0] = 0;
}

dirEnum::~dirEnum() { close(); }

void dirEnum::close() {
  running_ = false;
  entries_.clear();
  index_ = 0;
  current_ = nullptr;
}

bool dirEnum::accept() { return true; }

bool dirEnum::next() {
  if (!running_) {
    std::u16string mask;
    for (const char* p = mask_; *p; ++p) mask += char16_t(static_cast<unsigned char>(*p));
    if (!vxfs::list(std::u16string_view(folder_), mask, entries_) || entries_.empty()) {
      close();
      return false;
    }
    running_ = true;
    index_ = 0;
  }
  while (index_ < entries_.size()) {
    // Set before accept() runs, because overrides read the entry through name() and isDirectory();
    // it points into entries_.
    current_ = &entries_[index_++];
    if (current_->name == u"." || current_->name == u"..") continue;
    wcopyBounded(fullPath_, 260, folder_);
    appendWide(fullPath_, 260, current_->name.c_str());
    if (accept()) return true;
  }
  close();
  return false;
}
