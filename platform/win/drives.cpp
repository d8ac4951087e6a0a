/*
 * Finds disk volumes, gives them drive letters and answers questions about them. logicalDrives()
 * gathers volumes either from a manifest of image files, when VARNEX_DISKS is set, or from sysfs,
 * then matches them with the letters of the previous refresh and stores the result. The query
 * functions look only at that stored table, so they find nothing before the first refresh and see
 * no change until the next. One lock guards the table and also the cache of probed images.
 * openVolumeDisk() works from a copied Volume and checks that its path still leads to the device
 * that was listed.
 */
#include "platform/win/drives.h"

#include "platform/win/msgwin.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

namespace vxdrives {
namespace {

constexpr std::uint32_t kSector = 512;

// ---------------------------------------------------------------- small file helpers

// Opens a regular file for reading without ever waiting: the list is read on the UI thread's drive timer, and
// a FIFO, a device or a socket planted where a manifest, an image or a system file is expected would hold the
// open (a FIFO until someone writes to it) or every read after it. -1 for anything else than a regular file.
int openRegular(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return -1;
  struct stat st {};
  // Checked on the open descriptor, not on the path, so the file tested is the one that will be
  // read.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Reads until end of file instead of trusting the file size, since files in /proc and sysfs don't
// report a useful one. The limit is tested after each append, so the result can exceed it by up to
// 4095 bytes. A missing or refused file gives an empty string, the same as an empty file.
std::string readSmall(const std::string& path, std::size_t limit = 65536) {
  std::string out;
  const int fd = openRegular(path);
  if (fd < 0) return out;
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, std::size_t(n));
    if (out.size() >= limit) break;
  }
  ::close(fd);
  return out;
}

std::string trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.pop_back();
  std::size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  return s.substr(i);
}

// A missing file or one without a leading number gives 0, which listSysfs() takes as a disk
// without a medium when it reads the disk's size.
std::uint64_t readNumber(const std::string& path) {
  return std::strtoull(trimmed(readSmall(path)).c_str(), nullptr, 10);
}

std::vector<std::string> folderNames(const std::string& path) {
  std::vector<std::string> out;
  DIR* d = ::opendir(path.c_str());
  if (!d) return out;
  while (dirent* e = ::readdir(d))
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) out.push_back(e->d_name);
  ::closedir(d);
  // readdir() has no fixed order; sorting makes new volumes receive their letters in a repeatable
  // order.
  std::sort(out.begin(), out.end());
  return out;
}

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// ---------------------------------------------------------------- file systems in boot sectors

struct probed {
  std::string fileSystem;
  std::string label;
};

// Labels on disk have a fixed width, padded with spaces or zeros. The padding goes first, so that
// FAT's placeholder "NO NAME    " compares equal and becomes an empty label.
std::string labelText(const unsigned char* p, std::size_t n) {
  std::string s(reinterpret_cast<const char*>(p), n);
  while (!s.empty() && (s.back() == ' ' || s.back() == 0)) s.pop_back();
  if (s == "NO NAME") s.clear();
  // A label is shown on a page; bytes outside printable ASCII are left out rather than guessed at.
  std::string out;
  for (char c : s)
    if (c >= 0x20 && c < 0x7F) out += c;
  return out;
}

// The file system whose boot sector (and, for ext, superblock at 1024) is in the buffer.
probed probeFileSystem(const unsigned char* b, std::size_t n) {
  probed r;
  if (n >= 512) {
    if (std::memcmp(b + 3, "NTFS    ", 8) == 0) return {"NTFS", ""};
    if (std::memcmp(b + 3, "EXFAT   ", 8) == 0) return {"exFAT", ""};
    const bool jump = b[0] == 0xEB || b[0] == 0xE9;
    const unsigned bytesPerSector = b[11] | (b[12] << 8);
    // A power of two has a single bit set, so v & (v - 1) is 0: 512 & 511 passes, while 1536 &
    // 1535 leaves 1024 and fails.
    const bool sectorOk = bytesPerSector >= 512 && bytesPerSector <= 4096 &&
                          (bytesPerSector & (bytesPerSector - 1)) == 0;
    if (jump && sectorOk && b[510] == 0x55 && b[511] == 0xAA) {
      // FAT32 has a longer parameter block than FAT12 and FAT16, so its type text and label sit
      // further on. Hence the two pairs of offsets.
      if (std::memcmp(b + 0x52, "FAT32", 5) == 0) return {"FAT32", labelText(b + 0x47, 11)};
      if (std::memcmp(b + 0x36, "FAT", 3) == 0) return {"FAT", labelText(b + 0x2B, 11)};
    }
  }
  // The ext magic 0xEF53 is stored low byte first, 56 bytes into the superblock; the 16-byte label
  // starts at 120, which is why 1024 + 136 bytes are needed. ext2 and ext3 share this magic and
  // are reported as ext4 as well.
  if (n >= 1024 + 136 && b[1024 + 56] == 0x53 && b[1024 + 57] == 0xEF) return {"ext4", labelText(b + 1024 + 120, 16)};
  return r;
}

// Tells an image that holds one bare file system from one with a partition table, as both can end
// their first sector in 55 AA. It is looser than probeFileSystem(), which also checks the sector
// size and signature for FAT, so a sector can pass here and still give no volume. The caller must
// supply at least 512 bytes.
bool isFileSystemSector(const unsigned char* b) {
  return std::memcmp(b + 3, "NTFS    ", 8) == 0 || std::memcmp(b + 3, "EXFAT   ", 8) == 0 ||
         ((b[0] == 0xEB || b[0] == 0xE9) &&
          (std::memcmp(b + 0x52, "FAT32", 5) == 0 || std::memcmp(b + 0x36, "FAT", 3) == 0));
}

// ---------------------------------------------------------------- what a source lists

struct foundVolume {
  Volume v;
  std::string key;  // stays the same while the volume stays
};

void addImageVolumes(const std::string& path, const std::string& model, std::uint32_t type,
                     std::vector<foundVolume>& out);

// The boot sectors of an image, probed again only when the file changed.
struct imageProbe {
  // These identify the file's state at the last probe. The nanoseconds catch a rewrite within the
  // same second that leaves the size unchanged.
  std::uint64_t device = 0, inode = 0, size = 0;
  std::int64_t mtime = 0, mtimeNs = 0;
  struct part {
    std::uint64_t offset = 0, size = 0;
    probed fs;
  };
  std::vector<part> parts;
};
// Keyed by path and reached only with the table's lock held. Entries stay until resetForTests(),
// even when an image leaves the manifest.
std::map<std::string, imageProbe>& probeCache() {
  static std::map<std::string, imageProbe> cache;
  return cache;
}

// The buffer is cleared first, so a short read near the end of an image leaves zeros rather than
// stale bytes for the signature checks. A single byte read already counts as success.
bool readAt(int fd, std::uint64_t offset, unsigned char* buf, std::size_t n) {
  std::memset(buf, 0, n);
  const ssize_t got = ::pread(fd, buf, n, off_t(offset));
  return got > 0;
}

void probeImage(int fd, imageProbe& p) {
  p.parts.clear();
  for (const ImageVolume& v : imageVolumes(fd, p.size)) p.parts.push_back({v.offset, v.size, {v.fileSystem, v.label}});
}

void addImageVolumes(const std::string& path, const std::string& model, std::uint32_t type,
                     std::vector<foundVolume>& out) {
  const int fd = openRegular(path);
  if (fd < 0) return;
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    return;
  }
  // A path seen for the first time gets an entry of zeros, which doesn't match a real file's
  // numbers, so it is probed below.
  imageProbe& p = probeCache()[path];
  if (p.device != std::uint64_t(st.st_dev) || p.inode != std::uint64_t(st.st_ino) ||
      p.size != std::uint64_t(st.st_size) || p.mtime != st.st_mtim.tv_sec || p.mtimeNs != st.st_mtim.tv_nsec) {
    p.device = st.st_dev;
    p.inode = st.st_ino;
    // Must be set before probeImage(), which takes it as the bound for partitions.
    p.size = std::uint64_t(st.st_size);
    p.mtime = st.st_mtim.tv_sec;
    p.mtimeNs = st.st_mtim.tv_nsec;
    probeImage(fd, p);
  }
  ::close(fd);
  for (const imageProbe::part& part : p.parts) {
    foundVolume f;
    f.v.driveType = type;
    // A partition starting at sector 2048 is shown as the path followed by "@1048576"; a volume at
    // offset 0 has the bare path.
    f.v.device = part.offset ? path + "@" + std::to_string(part.offset) : path;
    f.v.disk = path;
    f.v.model = model;
    f.v.fileSystem = part.fs.fileSystem;
    f.v.label = part.fs.label;
    f.v.size = part.size;
    // The inode is what marks this as an image: openVolumeDisk() treats a volume with inode 0 as a
    // block device.
    f.v.id = {p.device, p.inode, part.offset, part.size, {}};
    // Built from the file's identity and not its path, so an image that is renamed within its file
    // system keeps its letter.
    f.key = "image:" + std::to_string(p.device) + ":" + std::to_string(p.inode) + ":" + std::to_string(part.offset);
    out.push_back(std::move(f));
  }
}

// A plain file name inside the disks folder: no path, no parent, nothing hidden behind a separator.
bool plainName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// Each line holds a kind, a file name and a model that runs to the end of the line. "removable
// stick.img USB Stick" gives the kind "removable", the file "stick.img" and the model "USB Stick".
// Blank lines and lines starting with # are skipped, and a missing manifest lists nothing.
void listManifest(const std::string& folder, std::vector<foundVolume>& out) {
  std::string dir = folder;
  if (!dir.empty() && dir.back() != '/') dir += '/';
  const std::string text = readSmall(dir + "manifest");
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = trimmed(text.substr(pos, end - pos));
    pos = end + 1;
    if (line.empty() || line[0] == '#') continue;
    std::string fields[2];
    std::size_t at = 0;
    for (std::string& f : fields) {
      while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
      const std::size_t start = at;
      while (at < line.size() && line[at] != ' ' && line[at] != '\t') ++at;
      f = line.substr(start, at - start);
    }
    const std::string model = trimmed(line.substr(at));
    const std::string& kind = fields[0];
    // A reader with no card. The second word is consumed here too but not used, so the model
    // begins at the third.
    if (kind == "empty") {
      foundVolume f;
      f.v.driveType = DRIVE_REMOVABLE;
      f.v.hasMedium = false;
      f.v.model = model;
      // The model is the whole identity, so two empty readers need different models to get a
      // letter each.
      f.key = "reader:" + model;
      out.push_back(std::move(f));
      continue;
    }
    if (kind != "removable" && kind != "fixed") continue;  // "inuse" and unknown kinds are never offered
    if (!plainName(fields[1])) continue;
    addImageVolumes(dir + fields[1], model, kind == "removable" ? DRIVE_REMOVABLE : DRIVE_FIXED, out);
  }
}

// ---------------------------------------------------------------- block devices of sysfs

std::string g_systemRoot;

// Reads udev's record of a block device, a file named like b8:1. Only its "E:" lines are kept,
// split at the first '=': in "E:ID_FS_TYPE=vfat" that is at index 12, so the name is the 10
// characters from index 2. Without a record the map is empty, and the volume has no known file
// system or label.
std::map<std::string, std::string> udevProperties(unsigned major, unsigned minor) {
  std::map<std::string, std::string> out;
  const std::string text = readSmall(g_systemRoot + "/run/udev/data/b" + std::to_string(major) + ":" +
                                     std::to_string(minor));
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    if (!startsWith(line, "E:")) continue;
    const std::size_t eq = line.find('=');
    if (eq != std::string::npos) out[line.substr(2, eq - 2)] = line.substr(eq + 1);
  }
  return out;
}

// "8:17" gives major 8 and minor 17. Without a colon, as when the file was missing and the text is
// empty, it fails and leaves the outputs alone.
bool parseDevNumber(const std::string& text, unsigned* major, unsigned* minor) {
  const std::string t = trimmed(text);
  const std::size_t colon = t.find(':');
  if (colon == std::string::npos) return false;
  *major = unsigned(std::strtoul(t.c_str(), nullptr, 10));
  *minor = unsigned(std::strtoul(t.c_str() + colon + 1, nullptr, 10));
  return true;
}

// The device numbers of every mounted file system, and those of / and /boot.
void mountedDevices(std::set<std::string>& mounted, std::set<std::string>& system) {
  // The larger limit matters: a mount beyond the cut would be missing from the set, and its disk
  // would look unused.
  const std::string text = readSmall(g_systemRoot + "/proc/self/mountinfo", 1 << 20);
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    // id parent major:minor root mountpoint ...
    std::string fields[5];
    std::size_t at = 0;
    for (std::string& f : fields) {
      while (at < line.size() && line[at] == ' ') ++at;
      const std::size_t start = at;
      while (at < line.size() && line[at] != ' ') ++at;
      f = line.substr(start, at - start);
    }
    // In "36 25 8:2 / /boot rw", fields[2] is "8:2" and fields[4] is "/boot". System mounts go
    // into both sets.
    mounted.insert(fields[2]);
    if (fields[4] == "/" || fields[4] == "/boot" || fields[4] == "/boot/efi") system.insert(fields[2]);
  }
}

std::set<std::string> swapNames() {
  std::set<std::string> out;
  const std::string text = readSmall(g_systemRoot + "/proc/swaps");
  std::size_t pos = text.find('\n');  // the heading line
  while (pos != std::string::npos && pos < text.size()) {
    // Steps over the newline to the start of the next entry. After the last newline the path comes
    // out empty and is not stored.
    ++pos;
    const std::size_t end = text.find_first_of(" \t\n", pos);
    const std::string path = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    const std::size_t slash = path.rfind('/');
    // Reduced to the last part, "/dev/sda2" to "sda2", because listSysfs() compares it with sysfs
    // folder names.
    if (!path.empty()) out.insert(slash == std::string::npos ? path : path.substr(slash + 1));
    pos = text.find('\n', pos);
  }
  return out;
}

// Names of virtual and optical devices that never hold a boot medium.
bool ignoredDevice(const std::string& name) {
  for (const char* prefix : {"loop", "ram", "zram", "dm-", "md", "sr", "fd", "nbd", "zd"})
    if (startsWith(name, prefix)) return true;
  return false;
}

// udev says "vfat" for each FAT width, so the version picks the name, and the result matches what
// probeFileSystem() gives for images. Other types keep udev's own name. An empty result later
// makes readable() report an unrecognized volume.
std::string fileSystemName(const std::map<std::string, std::string>& props) {
  auto type = props.find("ID_FS_TYPE");
  if (type == props.end()) return {};
  if (type->second == "vfat") {
    auto version = props.find("ID_FS_VERSION");
    return version != props.end() && version->second == "FAT32" ? "FAT32" : "FAT";
  }
  if (type->second == "ntfs") return "NTFS";
  if (type->second == "exfat") return "exFAT";
  return type->second;
}

// Handles one disk at a time in two passes: the first looks at the disk and its partitions for
// signs of use, the second adds volumes. Nothing may be added before the first pass ends, since
// the last partition can still rule out the whole disk.
void listSysfs(std::vector<foundVolume>& out) {
  std::set<std::string> mounted, system;
  mountedDevices(mounted, system);
  const std::set<std::string> swaps = swapNames();
  const std::string block = g_systemRoot + "/sys/block/";
  for (const std::string& name : folderNames(block)) {
    if (ignoredDevice(name)) continue;
    const std::string dir = block + name + "/";
    unsigned major = 0, minor = 0;
    if (!parseDevNumber(readSmall(dir + "dev"), &major, &minor)) continue;
    std::string model = trimmed(readSmall(dir + "device/vendor")) + " " + trimmed(readSmall(dir + "device/model"));
    model = trimmed(model);
    const bool removable = trimmed(readSmall(dir + "removable")) == "1";
    const std::uint32_t type = removable ? DRIVE_REMOVABLE : DRIVE_FIXED;
    // sysfs counts sizes and starts in 512-byte units whatever the disk's real sector size, so
    // kSector is right for 4096-byte disks too.
    const std::uint64_t diskSize = readNumber(dir + "size") * kSector;
    // A disk the system uses in any way is left out whole: one mounted or swapped partition, or one taken
    // by device mapper or RAID, and none of its partitions may be offered for wiping.
    bool inUse = !folderNames(dir + "holders").empty() || swaps.count(name) != 0;
    const std::string diskNumber = std::to_string(major) + ":" + std::to_string(minor);
    inUse = inUse || mounted.count(diskNumber) || system.count(diskNumber);
    struct partInfo {
      std::string name, number;
      unsigned major, minor;
      std::uint64_t offset, size;
    };
    std::vector<partInfo> parts;
    for (const std::string& sub : folderNames(dir)) {
      if (!startsWith(sub, name)) continue;
      const std::string pdir = dir + sub + "/";
      unsigned pmaj = 0, pmin = 0;
      // The folder of a disk also holds entries that aren't partitions; only a partition has a
      // file called "partition".
      if (readSmall(pdir + "partition").empty() || !parseDevNumber(readSmall(pdir + "dev"), &pmaj, &pmin)) continue;
      const std::string number = std::to_string(pmaj) + ":" + std::to_string(pmin);
      if (mounted.count(number) || system.count(number) || swaps.count(sub) || !folderNames(pdir + "holders").empty())
        inUse = true;
      parts.push_back(
          {sub, number, pmaj, pmin, readNumber(pdir + "start") * kSector, readNumber(pdir + "size") * kSector});
    }
    if (inUse) continue;
    const auto diskProps = udevProperties(major, minor);
    std::string serial;
    if (auto s = diskProps.find("ID_SERIAL"); s != diskProps.end()) serial = s->second;
    // A card reader without a card reports size 0 and is listed as an empty drive. A fixed disk of
    // size 0 has nothing to offer.
    if (diskSize == 0) {
      if (!removable) continue;
      foundVolume f;
      f.v.driveType = type;
      f.v.hasMedium = false;
      f.v.disk = f.v.device = "/dev/" + name;
      f.v.model = model;
      // Differs from the "device:" key used once a medium is in, so inserting a card makes a new
      // volume, which takes the lowest free letter.
      f.key = "reader:" + diskNumber;
      out.push_back(std::move(f));
      continue;
    }
    auto add = [&](const std::string& dev, unsigned maj, unsigned min, std::uint64_t offset, std::uint64_t size,
                   const std::map<std::string, std::string>& props) {
      foundVolume f;
      f.v.driveType = type;
      f.v.device = "/dev/" + dev;
      f.v.disk = "/dev/" + name;
      f.v.model = model;
      f.v.fileSystem = fileSystemName(props);
      if (auto l = props.find("ID_FS_LABEL"); l != props.end()) f.v.label = l->second;
      f.v.size = size;
      // The inode stays 0 to mark a block device. The device number is the partition's own, while
      // the disk path above is the whole disk's; openVolumeDisk() has to connect the two.
      f.v.id = {makedev(maj, min), 0, offset, size, serial};
      // Device numbers are reused, so the serial keeps a different stick in the same slot from
      // being taken for the old one.
      f.key = "device:" + std::to_string(maj) + ":" + std::to_string(min) + ":" + serial;
      out.push_back(std::move(f));
    };
    if (parts.empty()) {
      const auto props = udevProperties(major, minor);
      // Without partitions the disk itself is a volume, but only if udev recognised a file system
      // on it. Partitions below are listed even without one.
      if (props.count("ID_FS_TYPE")) add(name, major, minor, 0, diskSize, props);
      continue;
    }
    for (const partInfo& p : parts) add(p.name, p.major, p.minor, p.offset, p.size, udevProperties(p.major, p.minor));
  }
}

// ---------------------------------------------------------------- the letters

struct table {
  std::mutex lock;
  std::map<std::string, char> letters;  // key of a volume seen in the last refresh -> its letter
  std::vector<Volume> volumes;          // the last refresh, by letter
};
table& drives() {
  static table t;
  return t;
}

// Looks at the first two characters only, so "e:", "E:\" and a longer path on E all give 4.
// Anything without a letter and a colon gives -1.
int letterIndex(std::u16string_view root) {
  if (root.size() < 2 || root[1] != u':') return -1;
  char16_t c = root[0];
  if (c >= u'a' && c <= u'z') c = char16_t(c - u'a' + u'A');
  if (c < u'A' || c > u'Z') return -1;
  return c - u'A';
}

// The pointer goes into t.volumes, which the next refresh clears, so it may be used only while the
// caller holds the lock.
const Volume* findLocked(table& t, std::u16string_view root) {
  const int index = letterIndex(root);
  if (index < 0) return nullptr;
  for (const Volume& v : t.volumes)
    if (v.letter == 'A' + index) return &v;
  return nullptr;
}

// Finds a volume whose contents can be described. The tests run from the most basic failure on, so
// the last error tells a missing drive, an empty reader and an unknown file system apart.
const Volume* readable(table& t, std::u16string_view root) {
  const Volume* v = findLocked(t, root);
  if (!v) {
    vxwin::setLastError(ERROR_PATH_NOT_FOUND);
    return nullptr;
  }
  if (!v->hasMedium) {
    vxwin::setLastError(ERROR_NOT_READY);
    return nullptr;
  }
  if (v->fileSystem.empty()) {
    vxwin::setLastError(ERROR_UNRECOGNIZED_VOLUME);
    return nullptr;
  }
  return v;
}

std::u16string widen(const std::string& s) {
  std::u16string out;
  for (unsigned char c : s) out += char16_t(c);
  return out;
}

}  // namespace

std::vector<ImageVolume> imageVolumes(int fd, std::uint64_t imageSize) {
  std::vector<ImageVolume> out;
  // Large enough for the boot sector and for the start of an ext superblock at 1024, including its
  // label.
  unsigned char b[2048];
  if (!readAt(fd, 0, b, sizeof b)) return out;
  // File systems are looked for first because a FAT boot sector carries the same 55 AA as a
  // partition table. Without that signature there is no table to walk, so the image is one volume
  // or, if nothing is recognised, none.
  if (isFileSystemSector(b) || (b[1024 + 56] == 0x53 && b[1024 + 57] == 0xEF) || !(b[510] == 0x55 && b[511] == 0xAA)) {
    probed fs = probeFileSystem(b, sizeof b);
    if (!fs.fileSystem.empty()) out.push_back({0, imageSize, fs.fileSystem, fs.label});
    return out;
  }
  // A master boot record: each primary partition inside the image is a volume, with or without a known
  // file system (an unknown one is a volume that cannot be read, as a raw partition is).
  for (int i = 0; i < 4; ++i) {
    // The table starts at byte 446 with 16 bytes per entry, so entry 1 is at 462. The first sector
    // and the sector count are little-endian.
    const unsigned char* e = b + 446 + 16 * i;
    const unsigned type = e[4];
    const std::uint64_t lba = std::uint64_t(e[8]) | std::uint64_t(e[9]) << 8 | std::uint64_t(e[10]) << 16 |
                              std::uint64_t(e[11]) << 24;
    const std::uint64_t count = std::uint64_t(e[12]) | std::uint64_t(e[13]) << 8 | std::uint64_t(e[14]) << 16 |
                                std::uint64_t(e[15]) << 24;
    // Type 0 is an unused slot, 0x05 and 0x0F are extended partitions and 0xEE is the protective
    // entry of a GPT disk. They are containers or placeholders, not volumes, and what lies inside
    // them is not followed.
    if (type == 0 || type == 0x05 || type == 0x0F || type == 0xEE || count == 0) continue;
    const std::uint64_t offset = lba * kSector, size = count * kSector;
    // Comparing with what remains after the offset avoids a sum. In an image of 20480 sectors, a
    // partition at 2048 may have 18432 sectors; one more and it is skipped.
    if (offset >= imageSize || size > imageSize - offset) continue;
    unsigned char s[2048];
    // The result needs no check: a failed read leaves zeros, which match no signature, and the
    // volume is listed without a file system.
    readAt(fd, offset, s, sizeof s);
    const probed fs = probeFileSystem(s, sizeof s);
    out.push_back({offset, size, fs.fileSystem, fs.label});
  }
  return out;
}

std::uint32_t logicalDrives() {
  table& t = drives();
  // Held for the whole refresh, so a query sees the old table or the new one, and the probe cache
  // is used by one thread at a time.
  std::lock_guard<std::mutex> guard(t.lock);
  std::vector<foundVolume> found;
  if (const char* disks = std::getenv("VARNEX_DISKS")) {
    listManifest(disks, found);
  } else {
    listSysfs(found);
  }
  std::map<std::string, char> letters;
  std::uint32_t used = 0;
  // First the volumes that stay keep their letters; then the new ones take the lowest free letters.
  for (const foundVolume& f : found)
    if (auto it = t.letters.find(f.key); it != t.letters.end() && !letters.count(f.key)) {
      // Done for the kept volumes before any new one is served. If C is unplugged, D stays D and a
      // newcomer takes C.
      letters[f.key] = it->second;
      used |= 1u << (it->second - 'A');
    }
  for (const foundVolume& f : found) {
    if (letters.count(f.key)) continue;
    // Starts at C; A and B are never given out. When the letters run out, the volume gets no entry
    // and is left out below.
    for (int i = 2; i < 26; ++i)
      if (!(used & (1u << i))) {
        letters[f.key] = char('A' + i);
        used |= 1u << i;
        break;
      }
  }
  // Replaced, not merged: a volume that is gone loses its claim and counts as new if it comes
  // back.
  t.letters = letters;
  t.volumes.clear();
  for (const foundVolume& f : found) {
    auto it = letters.find(f.key);
    if (it == letters.end()) continue;  // more volumes than letters
    bool taken = false;
    for (const Volume& v : t.volumes) taken = taken || v.letter == it->second;
    if (taken) continue;  // a key listed twice (the same image named on two lines)
    t.volumes.push_back(f.v);
    t.volumes.back().letter = it->second;
  }
  // Bit 0 stands for A, so volumes on C and E give 4 + 16 = 20.
  return used;
}

std::uint32_t driveType(std::u16string_view root) {
  table& t = drives();
  std::lock_guard<std::mutex> guard(t.lock);
  // Uses findLocked() and not readable(), so an empty reader or an unknown file system still has a
  // drive type.
  const Volume* v = findLocked(t, root);
  return v ? v->driveType : DRIVE_NO_ROOT_DIR;
}

bool volumeInformation(std::u16string_view root, std::u16string* label, std::u16string* fileSystem) {
  table& t = drives();
  std::lock_guard<std::mutex> guard(t.lock);
  const Volume* v = readable(t, root);
  if (!v) return false;
  if (label) *label = widen(v->label);
  if (fileSystem) *fileSystem = widen(v->fileSystem);
  return true;
}

bool totalBytes(std::u16string_view root, std::uint64_t* total) {
  table& t = drives();
  std::lock_guard<std::mutex> guard(t.lock);
  const Volume* v = readable(t, root);
  if (!v) return false;
  // The size of the partition or image as listed, not the capacity the file system reports.
  if (total) *total = v->size;
  return true;
}

bool volumeAt(char letter, Volume* out) {
  table& t = drives();
  std::lock_guard<std::mutex> guard(t.lock);
  const char16_t root[3] = {char16_t(letter), u':', 0};
  const Volume* v = findLocked(t, root);
  if (!v) return false;
  // Copied out, so the caller can go on using it, for instance with openVolumeDisk(), after the
  // lock is released.
  if (out) *out = *v;
  return true;
}

// Opens the whole disk that holds the volume, for reading and writing, even when the volume is a
// partition. The path may lead to something else by now, so the open descriptor is compared with
// the identity recorded at listing time. The caller owns the descriptor returned.
int openVolumeDisk(const Volume& v) {
  const int fd = ::open(v.disk.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return -1;
  struct stat st {};
  bool same = false;
  if (::fstat(fd, &st) == 0) {
    if (v.id.inode) {
      same = S_ISREG(st.st_mode) && std::uint64_t(st.st_dev) == v.id.device && std::uint64_t(st.st_ino) == v.id.inode;
    } else if (S_ISBLK(st.st_mode)) {
      // Enough when the volume is the whole disk. A partition has a number of its own and needs
      // the search below.
      same = std::uint64_t(st.st_rdev) == v.id.device;
      // A partition's volume: the device opened must be the disk sysfs names as the partition's.
      const std::string name = v.disk.substr(v.disk.rfind('/') + 1);
      const std::string dir = g_systemRoot + "/sys/block/" + name + "/";
      unsigned major = 0, minor = 0;
      // For a volume 8:17 on /dev/sdb, the opened device must have the number sysfs gives for sdb,
      // say 8:16, and one of sdb's partitions must be 8:17.
      if (!same && !name.empty() && parseDevNumber(readSmall(dir + "dev"), &major, &minor) &&
          makedev(major, minor) == st.st_rdev) {
        for (const std::string& sub : folderNames(dir)) {
          if (!startsWith(sub, name) || readSmall(dir + sub + "/partition").empty()) continue;
          if (parseDevNumber(readSmall(dir + sub + "/dev"), &major, &minor) &&
              std::uint64_t(makedev(major, minor)) == v.id.device)
            same = true;
        }
      }
    }
  }
  const int flags = ::fcntl(fd, F_GETFL);
  // O_NONBLOCK served only to keep the open from waiting, and is taken off before the caller reads
  // or writes.
  if (!same || flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    ::close(fd);
    // Set after close(), which could change errno. A failed open() keeps its own errno, so ESTALE
    // marks a disk that opened but didn't pass the checks.
    errno = ESTALE;
    return -1;
  }
  return fd;
}

void setSystemRoot(const std::string& root) { g_systemRoot = root; }

// Forgets letters, volumes and probed images; the system root stays as it was set.
void resetForTests() {
  table& t = drives();
  std::lock_guard<std::mutex> guard(t.lock);
  t.letters.clear();
  t.volumes.clear();
  probeCache().clear();
}

}  // namespace vxdrives
