/*
 * Lays out disk images by hand, sector by sector. writeDemoDisks walks a table of images and has
 * writeDiskImage create each one: it truncates the file, grows it to full size and then writes the
 * few sectors that are not zero, first the partition record, then the volume's own. Small helpers
 * build those sectors in memory. The manifest comes last, once the images it names exist.
 */
#include "vxc/demo/demoDisks.h"

#include "platform/win/files.h"

#include <cstring>
#include <vector>

namespace {

constexpr std::uint64_t kSector = 512;
constexpr std::uint64_t kPartitionStart = 2048;  // sectors: 1 MiB, where partitioning tools put the first one

void put16(std::uint8_t* p, unsigned v) {
  p[0] = std::uint8_t(v);
  p[1] = std::uint8_t(v >> 8);
}
void put32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = std::uint8_t(v >> (8 * i));
}

// After one short or failed write ok stays false and later writes do nothing, so the formatters
// need no checks and writeDiskImage looks once at the end.
struct imageFile {
  int fd = -1;
  bool ok = true;
  void write(std::uint64_t sector, const std::uint8_t* data, std::size_t bytes) {
    if (ok && vxfs::writeAt(fd, data, bytes, sector * kSector) != long(bytes)) ok = false;
  }
};

// The field is eleven characters padded with spaces, without a terminator: "PI BOOT" gets four
// spaces, a longer label is cut, and a null or empty one becomes NO NAME.
void label11(std::uint8_t* out, const char* label) {
  std::memset(out, ' ', 11);
  const char* text = label && *label ? label : "NO NAME";
  for (int i = 0; i < 11 && text[i]; ++i) out[i] = std::uint8_t(text[i]);
}

void formatFat32(imageFile& f, std::uint64_t start, std::uint64_t sectors, const char* label) {
  // 8ull << 21 sectors is 8 GiB: up to there a cluster is 4 KiB, up to 16 GiB it is 8 KiB, above
  // that 16 KiB.
  const std::uint32_t perCluster = sectors <= (8ull << 21) ? 8 : sectors <= (16ull << 21) ? 16 : 32;
  const std::uint32_t reserved = 32;
  // Sizes one table so that its 4-byte entries cover the clusters, rounding up. The 8000 MiB stick
  // has 16384000 sectors at 8 per cluster: tmp1 is 16383968, tmp2 is 1025, and fatSectors comes to
  // 15985.
  const std::uint64_t tmp1 = sectors - reserved, tmp2 = (256ull * perCluster + 2) / 2;
  const std::uint32_t fatSectors = std::uint32_t((tmp1 + tmp2 - 1) / tmp2);
  std::uint8_t boot[512] = {};
  boot[0] = 0xEB;
  boot[1] = 0x58;
  boot[2] = 0x90;
  std::memcpy(boot + 3, "VARNEXDM", 8);
  put16(boot + 11, 512);
  boot[13] = std::uint8_t(perCluster);
  put16(boot + 14, reserved);
  boot[16] = 2;
  boot[21] = 0xF8;
  put16(boot + 24, 63);
  put16(boot + 26, 255);
  put32(boot + 28, std::uint32_t(start));
  put32(boot + 32, std::uint32_t(sectors));
  put32(boot + 36, fatSectors);
  put32(boot + 44, 2);  // the root folder's cluster
  put16(boot + 48, 1);  // information sector
  put16(boot + 50, 6);  // backup boot sector
  boot[64] = 0x80;
  boot[66] = 0x29;
  put32(boot + 67, 0x56580000u | std::uint32_t(sectors & 0xFFFF));
  label11(boot + 71, label);
  std::memcpy(boot + 82, "FAT32   ", 8);
  boot[510] = 0x55;
  boot[511] = 0xAA;
  std::uint8_t info[512] = {};
  put32(info, 0x41615252u);
  put32(info + 484, 0x61417272u);
  put32(info + 488, 0xFFFFFFFFu);
  // The root folder takes cluster 2, so the search for a free one starts at 3.
  put32(info + 492, 3);
  put32(info + 508, 0xAA550000u);
  f.write(start, boot, 512);
  f.write(start + 1, info, 512);
  f.write(start + 6, boot, 512);
  f.write(start + 7, info, 512);
  std::uint8_t fat[512] = {};
  put32(fat, 0x0FFFFFF8u);
  put32(fat + 4, 0x0FFFFFFFu);
  put32(fat + 8, 0x0FFFFFFFu);  // the root folder: one cluster
  f.write(start + reserved, fat, 512);
  f.write(start + reserved + fatSectors, fat, 512);
  std::uint8_t root[512] = {};
  label11(root, label);
  root[11] = 0x08;  // the volume label entry
  // Cluster 2 is the first one after the two tables; for the 8000 MiB stick that is sector 2048 +
  // 32 + 2 * 15985 = 34050. The rest of the cluster stays zero, which ends the folder.
  f.write(start + reserved + 2ull * fatSectors, root, 512);
}

void formatNtfsSignature(imageFile& f, std::uint64_t start, std::uint64_t sectors) {
  std::uint8_t boot[512] = {};
  boot[0] = 0xEB;
  boot[1] = 0x52;
  boot[2] = 0x90;
  std::memcpy(boot + 3, "NTFS    ", 8);
  put16(boot + 11, 512);
  boot[13] = 8;
  boot[21] = 0xF8;
  put32(boot + 28, std::uint32_t(start));
  std::uint64_t total = sectors - 1;
  std::memcpy(boot + 40, &total, 8);
  boot[510] = 0x55;
  boot[511] = 0xAA;
  f.write(start, boot, 512);
}

}  // namespace

bool writeDiskImage(const std::string& path, diskImageFs fs, std::uint64_t volumeBytes, const char* label,
                    bool partitioned) {
  const std::uint64_t sectors = volumeBytes / kSector;
  const std::uint64_t start = partitioned ? kPartitionStart : 0;
  imageFile f;
  f.fd = vxfs::open(vxfs::consolePath(path), vxfs::OpenMode::truncate);
  if (f.fd < 0) return false;
  // Growing the truncated file gives zeros throughout, and the formatters rely on that: a zero
  // table entry is a free cluster.
  if (!vxfs::setSize(f.fd, (start + sectors) * kSector)) f.ok = false;
  if (partitioned) {
    std::uint8_t mbr[512] = {};
    put32(mbr + 440, 0x56584D42u);
    std::uint8_t* entry = mbr + 446;
    // These cylinder, head and sector values are at their limit, so readers go by the 32-bit
    // sector numbers at entry + 8 and entry + 12.
    entry[1] = 0xFE;
    entry[2] = 0xFF;
    entry[3] = 0xFF;
    entry[4] = fs == diskImageFs::ntfs ? 0x07 : 0x0C;
    entry[5] = 0xFE;
    entry[6] = 0xFF;
    entry[7] = 0xFF;
    put32(entry + 8, std::uint32_t(start));
    put32(entry + 12, std::uint32_t(sectors));
    mbr[510] = 0x55;
    mbr[511] = 0xAA;
    f.write(0, mbr, 512);
  }
  if (fs == diskImageFs::fat32) formatFat32(f, start, sectors, label);
  if (fs == diskImageFs::ntfs) formatNtfsSignature(f, start, sectors);
  const bool ok = f.ok && vxfs::flush(f.fd);
  // close stands first in the expression so that the descriptor is released after a failure too.
  return vxfs::close(f.fd) && ok;
}

bool writeDemoDisks(const std::string& folder, std::string* error) {
  std::string dir = folder;
  if (!dir.empty() && dir.back() != '/') dir += '/';
  vxfs::makeFolder(vxfs::consolePath(dir), 0755);
  const struct {
    const char* file;
    diskImageFs fs;
    std::uint64_t bytes;
    const char* label;
  } images[] = {
      {"usb-stick.img", diskImageFs::fat32, 8000ull << 20, "DEMOSTICK"},
      {"sd-card.img", diskImageFs::fat32, 3800ull << 20, "PI BOOT"},
      {"ntfs-stick.img", diskImageFs::ntfs, 16000ull << 20, ""},
      {"data-disk.img", diskImageFs::fat32, 60000ull << 20, "DATA"},
      {"server-efi.img", diskImageFs::fat32, 512ull << 20, "EFI"},
  };
  for (const auto& image : images)
    if (!writeDiskImage(dir + image.file, image.fs, image.bytes, image.label)) {
      if (error) *error = "cannot write the disk image " + dir + image.file;
      return false;
    }
  // The file names must match those in the images table.
  const char manifest[] =
      "# The demo's disks: image files only. The console never looks at this machine's own devices while\n"
      "# VARNEX_DISKS names this folder.\n"
      "removable usb-stick.img  Demo USB Flash Disk\n"
      "removable sd-card.img    Demo SD Card\n"
      "removable ntfs-stick.img Demo NTFS Stick\n"
      "fixed     data-disk.img  Demo Data Disk\n"
      "inuse     server-efi.img Server system disk\n"
      "empty     -              Demo Card Reader\n";
  const int fd = vxfs::open(vxfs::consolePath(dir + "manifest"), vxfs::OpenMode::truncate);
  const bool ok = fd >= 0 && vxfs::write(fd, manifest, sizeof manifest - 1) == long(sizeof manifest - 1);
  if (fd >= 0) vxfs::close(fd);
  if (!ok && error) *error = "cannot write " + dir + "manifest";
  return ok;
}
