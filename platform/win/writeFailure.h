// The failed write a save tells of, kept by the files layer (platform/win/files).
//
// The first write-side operation of this thread that failed since forgetWriteFailure() (an open that writes,
// a write, the rename that puts a replacement in place, a folder made): its path (native) and errno. A save
// forgets before it starts and tells the user of what is recorded when it fails, so the box names the file
// that could not be written and why, however deep in the save the failure was.
#pragma once

#include <string>
#include <string_view>

namespace vxfs {

struct WriteFailure {
  std::string path;
  int error = 0;
};
void forgetWriteFailure();
bool lastWriteFailure(WriteFailure& out);

// Fault injection beside failNext: the next folder made at the path, or the next open of it that writes (an
// open for reading goes through), fails with err.
void failNextFolder(std::u16string_view path, int err);
void failNextWriteOpen(std::u16string_view path, int err);

}  // namespace vxfs
