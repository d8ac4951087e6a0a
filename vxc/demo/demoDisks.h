// Disk image files for the demo and the tests: the only disks the console sees when $VARNEX_DISKS names
// their folder. The images are sparse: a FAT32 volume of gigabytes takes a few kilobytes on disk.
#pragma once

#include <cstdint>
#include <string>

enum class diskImageFs { fat32, ntfs, none };

// Writes an image holding one volume of volumeBytes: behind a master boot record with one primary partition
// at 1 MiB when partitioned, else filling the image. FAT32 volumes are complete empty file systems (boot
// sector, information sector, backups, both tables, a root folder with the label); NTFS ones carry only the
// boot sector that names the file system. False when the file cannot be written.
bool writeDiskImage(const std::string& path, diskImageFs fs, std::uint64_t volumeBytes, const char* label,
                    bool partitioned = true);

// The demo's disks in folder: a FAT32 USB stick, a FAT32 SD card, an NTFS stick, a fixed FAT32 disk, the
// server's own FAT32 EFI disk marked in use, and an empty card reader, with their "manifest".
bool writeDemoDisks(const std::string& folder, std::string* error);
