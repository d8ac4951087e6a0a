// Removable drives and volumes: the drive letters, drive types, volume information and sizes that the
// boot-media wizard asks of the system, with the Windows error numbers its callers expect.
//
// A volume is a file system on a disk: a partition (or a whole disk without a partition table) of a
// block device, or of an image file. It gets the lowest free letter from C to Z the first time it is seen
// and keeps it while it stays; a volume that goes frees its letter.
//
// Where the disks come from:
//   - $VARNEX_DISKS set: only the image files named by the folder's "manifest" are disks, and real devices
//     are never looked at (tests and the demo always set it). One disk per line, "#" starts a comment:
//         removable usb-stick.img Demo USB Flash      a removable disk (the rest of the line is its model)
//         fixed     data.img      Demo Disk           a fixed disk
//         inuse     efi.img       Server disk         a disk the system uses: never offered
//         empty     -             Card reader         a removable drive without a medium
//     Image names are plain file names inside the folder. Only regular files count, the manifest included:
//     anything else (a FIFO, a device, a symbolic link) is passed over without being waited on.
//   - otherwise: the block devices of sysfs. Disks with a mounted partition, swap, holders (device mapper,
//     RAID), or that carry / or /boot are never offered.
// Either way a refresh reads only small text files (sysfs, the udev database, the manifest); an image's
// boot sectors are read again only when the image file changed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vxdrives {

inline constexpr std::uint32_t DRIVE_UNKNOWN = 0, DRIVE_NO_ROOT_DIR = 1, DRIVE_REMOVABLE = 2, DRIVE_FIXED = 3;
inline constexpr std::uint32_t ERROR_PATH_NOT_FOUND = 3, ERROR_INVALID_DRIVE = 15, ERROR_NOT_READY = 21,
                               ERROR_UNRECOGNIZED_VOLUME = 1005;

// What tells one medium from another: device numbers and serial, or the image file's inode and size.
struct Identity {
  std::uint64_t device = 0;  // st_dev of the image file, or the block device's number
  std::uint64_t inode = 0;   // the image file's inode; 0 for a block device
  std::uint64_t offset = 0;  // where the volume starts on its disk
  std::uint64_t size = 0;    // bytes
  std::string serial;        // the disk's serial number, when known
  bool operator==(const Identity&) const = default;
};

struct Volume {
  char letter = 0;  // 'C' to 'Z'
  std::uint32_t driveType = DRIVE_UNKNOWN;
  bool hasMedium = true;   // false: a card reader without a card
  std::string device;      // the volume's device node or image file
  std::string disk;        // the whole disk's device node or image file
  std::string model;       // the disk's vendor and model as the system names them
  std::string fileSystem;  // "FAT32", "FAT", "NTFS", "exFAT", "ext4", or empty when not recognised
  std::string label;
  std::uint64_t size = 0;  // bytes
  Identity id;
};

// Reads the drive list again and returns the letters in use (bit n = letter 'A' + n).
std::uint32_t logicalDrives();
// The drive of a root such as "E:\" in the last list read: DRIVE_REMOVABLE or DRIVE_FIXED, DRIVE_NO_ROOT_DIR
// when no drive has that letter.
std::uint32_t driveType(std::u16string_view root);
// The file system's name and label of a root's volume. False with the last error (vxwin::lastError)
// ERROR_NOT_READY without a medium, ERROR_UNRECOGNIZED_VOLUME for an unknown file system and
// ERROR_PATH_NOT_FOUND for a letter no drive has; the outputs are then untouched.
bool volumeInformation(std::u16string_view root, std::u16string* label, std::u16string* fileSystem);
// The total size of a root's volume in bytes; failures as volumeInformation.
bool totalBytes(std::u16string_view root, std::uint64_t* total);
// Everything known about the drive of a letter; false when none has it.
bool volumeAt(char letter, Volume* out);

// The volumes in an image file's boot sectors: one for a file system that fills the image, else one per primary
// partition of its master boot record (an unknown file system leaves fileSystem empty). A medium is outside
// input: every volume lies inside the image and a label holds printable ASCII only.
struct ImageVolume {
  std::uint64_t offset = 0, size = 0;
  std::string fileSystem, label;
};
std::vector<ImageVolume> imageVolumes(int fd, std::uint64_t imageSize);

// Opens the whole disk of a volume for reading and writing and checks that it is the disk the volume was found
// on: the image file itself (never through a symbolic link) with the volume's device and inode, or the block
// device whose number, or that of one of its partitions, is the volume's. Whatever works on the disk after
// this check works on this descriptor (tools reach it as /dev/fd/N): nothing looks the name up again, so a
// file or link put in its place meanwhile is never written. -1 with errno (ESTALE: something else is there).
int openVolumeDisk(const Volume& v);

// Tests: where the system's files are read (sysfs, /proc, the udev database), "" for the real ones.
void setSystemRoot(const std::string& root);
// Tests: forget every letter given so far.
void resetForTests();

}  // namespace vxdrives
