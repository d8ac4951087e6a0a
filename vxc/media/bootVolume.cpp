#include "vxc/media/bootVolume.h"

#include "common/fileio.h"
#include "common/vxcLog.h"
#include "platform/win/files.h"

#include <cerrno>
#include <cstring>
#include <vector>

namespace {

constexpr const char* kSource = "USBwizard";

std::string tool(const char* name) { return vxfs::nativePath(fileio::folder(fileio::bin).str()) + name; }

// The disk as the tools see it: the descriptor they get as their 3.
constexpr const char* kDiskForTools = "/dev/fd/3";

std::string volumeSpec(const vxdrives::Volume& v) { return kDiskForTools + ("@@" + std::to_string(v.id.offset)); }

vxproc::Result runTool(const char* name, std::vector<std::string> args, int disk, const vxproc::Pump& idle) {
  vxproc::Request how;
  how.program = tool(name);
  how.args = std::move(args);
  how.shareFd = disk;
  how.captureOutput = true;
  how.outputLimit = 64 << 10;
  // mtools refuses a FAT whose geometry fields do not match the disk it guesses; an image has none.
  how.extraEnv = {"MTOOLS_SKIP_CHECK=1"};
  vxproc::Result r = vxproc::run(how, kMediaToolTimeoutMs, idle);
  if (!r.succeeded()) {
    errno = r.error ? r.error : EIO;
    vxcLogAt("ERROR", kSource, __LINE__, "%s failed (started %d, exit %d, signal %d, timed out %d): %.400s",
             how.program.c_str(), int(r.started), r.exitCode, r.signal, int(r.timedOut), r.output.c_str());
  }
  return r;
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (!line.empty()) out.push_back(line);
    start = end + 1;
  }
  return out;
}

bool sameFile(const std::string& a, const std::string& b) {
  const int fa = vxfs::openNative(a, vxfs::OpenMode::read), fb = vxfs::openNative(b, vxfs::OpenMode::read);
  bool same = fa >= 0 && fb >= 0;
  static char ba[1 << 16], bb[1 << 16];
  while (same) {
    const long na = vxfs::read(fa, ba, sizeof ba);
    long nb = 0;
    while (nb < na) {
      const long got = vxfs::read(fb, bb + nb, std::size_t(na - nb));
      if (got <= 0) break;
      nb += got;
    }
    if (na < 0 || nb != na || std::memcmp(ba, bb, std::size_t(na)) != 0) same = false;
    if (na <= 0) {
      if (same && vxfs::read(fb, bb, 1) != 0) same = false;
      break;
    }
  }
  if (fa >= 0) vxfs::close(fa);
  if (fb >= 0) vxfs::close(fb);
  return same;
}

// Every file of the staged tree has its twin with the same bytes in the copy read back.
bool sameTree(const std::string& staged, const std::string& back) {
  std::vector<vxfs::DirEntry> entries;
  if (!vxfs::list(vxfs::consolePath(staged), u"*", entries)) return false;
  bool same = true;
  for (const vxfs::DirEntry& e : entries) {
    const std::string name = vxfs::toUtf8(e.name);
    const std::string from = staged + "/" + name, to = back + "/" + name;
    if (e.isDir) same = sameTree(from, to);
    else same = sameFile(from, to);
    if (!same) {
      vxcLogAt("ERROR", kSource, __LINE__, "The copy of %s on the medium differs.", from.c_str());
      break;
    }
  }
  return same;
}

std::vector<std::string> topEntries(const std::string& tree) {
  std::vector<std::string> out;
  std::vector<vxfs::DirEntry> entries;
  if (vxfs::list(vxfs::consolePath(tree), u"*", entries))
    for (const vxfs::DirEntry& e : entries) out.push_back(tree + "/" + vxfs::toUtf8(e.name));
  return out;
}

// The partition (1 to 4) of the master boot record that starts where the volume starts; 0 for none.
int partitionAt(int disk, std::uint64_t offset) {
  std::uint8_t mbr[512];
  const bool read = disk >= 0 && vxfs::readAt(disk, mbr, sizeof mbr, 0) == long(sizeof mbr);
  if (!read || mbr[510] != 0x55 || mbr[511] != 0xAA) return 0;
  for (int i = 0; i < 4; ++i) {
    const std::uint8_t* e = mbr + 446 + 16 * i;
    const std::uint64_t start = std::uint64_t(e[8]) | std::uint64_t(e[9]) << 8 | std::uint64_t(e[10]) << 16 |
                                std::uint64_t(e[11]) << 24;
    if (e[4] != 0 && start * 512 == offset) return i + 1;
  }
  return 0;
}

bool flushDisk(int disk) {
  const bool ok = disk >= 0 && vxfs::flush(disk);
  if (!ok) vxcLogError(kSource, __LINE__);
  return ok;
}

}  // namespace

bool deleteVolumeFiles(const vxdrives::Volume& v, int disk, const vxproc::Pump& idle) {
  const std::string at = volumeSpec(v);
  const vxproc::Result listed = runTool("mdir", {"-b", "-a", "-i", at, "::/"}, disk, idle);
  if (!listed.succeeded()) return false;
  std::vector<std::string> folders, files;
  for (const std::string& line : lines(listed.output)) {
    if (line.rfind("::/", 0) != 0) continue;
    if (line.back() == '/') folders.push_back(line.substr(0, line.size() - 1));
    else files.push_back(line);
  }
  bool ok = true;
  if (!files.empty()) {
    // Boot loader files are read-only, hidden and system: mdel would ask before deleting them.
    std::vector<std::string> args = {"-i", at, "-r", "-s", "-h"};
    args.insert(args.end(), files.begin(), files.end());
    ok = runTool("mattrib", args, disk, idle).succeeded() && ok;
    args = {"-i", at};
    args.insert(args.end(), files.begin(), files.end());
    ok = runTool("mdel", args, disk, idle).succeeded() && ok;
  }
  if (!folders.empty()) {
    std::vector<std::string> args = {"-i", at};
    args.insert(args.end(), folders.begin(), folders.end());
    ok = runTool("mdeltree", args, disk, idle).succeeded() && ok;
  }
  return ok;
}

bool installBootLoader(const vxdrives::Volume& v, int disk, const vxproc::Pump& idle) {
  if (!runTool("syslinux", {"--install", "--offset", std::to_string(v.id.offset), "--directory", "/", kDiskForTools},
               disk, idle)
           .succeeded())
    return false;
  if (v.id.offset == 0) return true;  // a volume without a partition table boots from its own boot sector
  const int partition = partitionAt(disk, v.id.offset);
  if (partition == 0) {
    errno = ENOENT;
    vxcLogError(kSource, __LINE__);
    return false;
  }
  // The master boot record's code from mbr.bin and the active flag on the volume's partition alone, in one
  // write of sector 0; its disk signature and partition table stay. (sfdisk --activate would do the flag, but it
  // ends with a sync of every file system of the machine, which costs more than the whole rest of the write.)
  std::string code;
  if (!vxfs::readFile(fileio::folder(fileio::bin) + u"mbr.bin", code) || code.size() < 440) {
    vxcLogError(kSource, __LINE__);
    return false;
  }
  std::uint8_t mbr[512];
  bool wrote = vxfs::readAt(disk, mbr, sizeof mbr, 0) == long(sizeof mbr);
  if (wrote) {
    std::memcpy(mbr, code.data(), 440);
    for (int i = 0; i < 4; ++i) mbr[446 + 16 * i] = i + 1 == partition ? 0x80 : 0x00;
    wrote = vxfs::writeAt(disk, mbr, sizeof mbr, 0) == long(sizeof mbr);
  }
  if (!wrote) {
    vxcLogError(kSource, __LINE__);
    return false;
  }
  return true;
}

bool copyTreeToVolume(const vxdrives::Volume& v, int disk, const std::string& tree, const vxproc::Pump& idle) {
  const std::string at = volumeSpec(v);
  const std::vector<std::string> entries = topEntries(tree);
  if (!entries.empty()) {
    std::vector<std::string> args = {"-s", "-p", "-Q", "-i", at};
    args.insert(args.end(), entries.begin(), entries.end());
    args.push_back("::/");
    if (!runTool("mcopy", args, disk, idle).succeeded()) return false;
  }
  // Read back into a fresh folder beside the staged tree and compare.
  const std::string back = tree + ".verify";
  vxfs::removeTree(vxfs::consolePath(back));
  if (!vxfs::makeFolder(vxfs::consolePath(back), 0700)) {
    vxcLogError(kSource, __LINE__);
    return false;
  }
  bool same = true;
  if (!entries.empty()) {
    std::vector<std::string> args = {"-s", "-n", "-i", at};
    for (const std::string& e : entries) args.push_back("::/" + e.substr(e.rfind('/') + 1));
    args.push_back(back + "/");
    same = runTool("mcopy", args, disk, idle).succeeded() && sameTree(tree, back);
  }
  vxfs::removeTree(vxfs::consolePath(back));
  if (!same) {
    errno = EIO;
    vxcLogError(kSource, __LINE__);
    return false;
  }
  return flushDisk(disk);
}
