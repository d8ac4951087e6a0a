// Files: the one place where the console's paths meet the Linux file system.
//
// Paths inside the console are UTF-16 texts with "\" between the parts, as the console builds them. They are
// converted here, and only here: UTF-16 -> UTF-8 and "\" -> "/".
//
// Share modes: every open of this project takes an advisory flock on the file, shared for readers and
// exclusive for writers, without waiting. So a reader and a writer, or two writers, exclude each other exactly
// as the deny-write sharing of the boot services expects; two readers do not. A refused open fails with
// errno EBUSY (a sharing violation); callers that must wait retry.
//
// Whole-file writes of data that other programs read use openMode::replace: the bytes go to a temporary file
// in the same folder, which close(fd, true) renames over the target, so a reader sees the old file or the new
// one, never half of one. close(fd, false), or a failed write, leaves the target as it was.
//
// Fault injection: tests run as root and cannot make a file unwritable with permissions, so failNext() makes
// the next open, map, write, rename or delete of a given path fail with a chosen errno.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vxfs {

// ---- text and path conversion ----
std::string toUtf8(std::u16string_view text);         // unpaired surrogates become U+FFFD
std::u16string fromUtf8(std::string_view text);       // invalid bytes become U+FFFD
std::string nativePath(std::u16string_view path);     // UTF-8, "\" -> "/"
std::u16string consolePath(std::string_view native);  // UTF-16, "/" -> "\"

// ---- opening with share modes ----
// Every mode that writes to the path itself (append, truncate, existing, createNew) refuses a symbolic link
// there with ELOOP: a file of ours is never written, emptied or created at whatever a link names. The replace
// modes put a new file in the link's place.
enum class OpenMode {
  read,            // read only; fails when missing
  readNoLink,      // as read, but a symbolic link at the path is refused (ELOOP): for private files
  append,          // write only, every write at the end; created when missing
  truncate,        // write only; created when missing, emptied when present
  existing,        // write only, for a file that must be there: fails with ENOENT when missing, never creates,
                   // never empties (its exclusive share lock tells whether anyone else has the file open)
  replace,         // write only into a temporary file that close(fd, true) renames over the path
  replacePrivate,  // as replace, but the new file is readable and writable by its owner only (0600)
  createNew,       // write only; fails with EEXIST when the path exists (O_EXCL)
  createPrivate,   // as createNew, but the new file is readable and writable by its owner only (0600)
};

// Returns a descriptor (>= 0) holding the share lock, or -1 with errno set (EBUSY: sharing violation).
int open(std::u16string_view path, OpenMode mode);
int openNative(const std::string& path, OpenMode mode);

// Writes through the fault-injection hook; a short write is possible as with write(2).
long write(int fd, const void* data, std::size_t size);
long read(int fd, void* data, std::size_t size);

// Positioned reads and writes that leave the descriptor's offset alone; writeAt goes through the fault hook.
// Both work on any descriptor of this layer or of vxdrives::openVolumeDisk. Short counts are possible.
long readAt(int fd, void* data, std::size_t size, std::uint64_t offset);
long writeAt(int fd, const void* data, std::size_t size, std::uint64_t offset);
bool setSize(int fd, std::uint64_t size);  // grows (with a hole) or cuts the file
// The descriptor's data on the disk (fsync); false with errno.
bool flush(int fd);
// Opens the file or folder at a path for reading only, without a share lock, and flushes it (fsync): for a
// folder, the names made, renamed or removed in it. False with errno.
bool flushPath(std::u16string_view path);

// Closes a descriptor of this layer. For openMode::replace: commit true renames the temporary file over the
// target (false when that fails, errno set), commit false removes it. A replace descriptor on which a write
// failed is never committed. Returns true when everything went well.
bool close(int fd, bool commit = true);

// ---- whole-file helpers ----
// Whole-file replacement (openMode::replace, or replacePrivate when ownerOnly).
bool writeFileAtomic(std::u16string_view path, const void* data, std::size_t size, bool ownerOnly = false);
// True for the name of a temporary file the replacing writes make beside their target: "." + the target's
// name + "." + 16 hex digits + ".tmp"; `target` (when given) gets the target's name.
bool isReplacementTemporaryName(std::u16string_view name, std::u16string* target = nullptr);
bool readFile(std::u16string_view path, std::string& out);

// ---- read-only mapping of a whole file; the shared lock is kept while mapped ----
struct Mapping {
  int fd = -1;
  const std::uint8_t* data = nullptr;  // null for an empty file
  std::size_t size = 0;
};
bool map(std::u16string_view path, Mapping& out);  // errno set on failure
void unmap(Mapping& m);

// ---- enumeration ----
struct DirEntry {
  std::u16string name;
  bool isDir = false;  // a symbolic link is never a folder here, whatever it points at
  bool isLink = false;
  std::uint64_t size = 0;
  std::int64_t mtimeNs = 0;  // last write, nanoseconds since 1970
};
// Entries of a folder whose names match a Windows mask ("*" any run, "?" one character, except that a run
// of "?" before a dot or at the end of the mask may stop where the name has a dot or ends; case-free;
// "*.*" matches every name), without "." and "..", sorted as NTFS sorts them (case-free, then by code unit).
// False with errno when the folder cannot be read.
bool list(std::u16string_view folder, std::u16string_view mask, std::vector<DirEntry>& out);
bool maskMatches(std::u16string_view mask, std::u16string_view name);
// Case-free comparison of names as NTFS orders them; <0, 0, >0.
int compareNames(std::u16string_view a, std::u16string_view b);

// ---- attributes and times ----
enum class Kind { missing, file, folder, other };
Kind stat(std::u16string_view path);  // does not follow a final symbolic link
bool exists(std::u16string_view path);
bool lastWriteTime(std::u16string_view path, std::int64_t& ns);
bool setLastWriteTime(std::u16string_view path, std::int64_t ns);  // ns < 0: now
// The last change of the entry itself (for a folder: any entry made, renamed or removed in it, or its
// times set), nanoseconds since 1970. Nobody can set it to an earlier value.
bool changeTime(std::u16string_view path, std::int64_t& ns);
std::int64_t nowNs();
// What a path names with every symbolic link followed; size (when asked) is a file's length in bytes.
Kind statTarget(std::u16string_view path, std::uint64_t* size = nullptr);
// The access bits (07777) of what a path names, links followed.
bool permissions(std::u16string_view path, unsigned& mode);
bool setPermissions(std::u16string_view path, unsigned mode);
// Whether this process may run the file (links followed).
bool executable(std::u16string_view path);

// ---- symbolic links ----
// The absolute path a path names, every link, "." and ".." resolved; false with errno (ELOOP: the links
// make a loop; ENOENT: a part is missing).
bool resolve(std::u16string_view path, std::u16string& out);
// The text a link holds, as it is written there (not resolved); false with errno (EINVAL: no link there).
bool linkText(std::u16string_view path, std::u16string& out);
// Makes a link at path that holds text; EEXIST when something is there already.
bool makeLink(std::u16string_view text, std::u16string_view path);

// ---- changing the tree ----
bool makeFolder(std::u16string_view path, unsigned mode = 0755);         // one level; EEXIST is a failure
bool makeFolders(std::u16string_view path, unsigned mode = 0755);        // every missing level
bool renameNoReplace(std::u16string_view from, std::u16string_view to);  // EEXIST when the target exists
bool replace(std::u16string_view from, std::u16string_view to);          // atomic replace of the target
bool removeFile(std::u16string_view path);    // a file or a symbolic link (never what it points at)
bool removeFolder(std::u16string_view path);  // an empty folder
// Deletes a folder and everything in it. Never follows a symbolic link (a link is removed, not its target),
// and refuses (EINVAL) an empty path, the root, a path with a ".." part and a path of 259 or more units,
// which may be a longer path cut by a fixed buffer and so name a parent of what was meant.
bool removeTree(std::u16string_view path);
bool isCutPath(std::u16string_view path);
// Makes an empty file, readable and writable by its owner only, named path + "." and six random characters,
// never one that was there; made is its path. False with errno.
bool makeUniqueFile(std::u16string_view path, std::u16string& made);

// ---- fault injection ----
enum class Op { open, map, write, rename, remove };
// The next operation of that kind on the path (compared after conversion) fails with err.
void failNext(Op what, std::u16string_view path, int err = 5 /* EIO */);
void clearFaults();

}  // namespace vxfs
