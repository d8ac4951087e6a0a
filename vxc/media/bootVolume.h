// Committing a staged file tree to a FAT volume of a disk (a block device or a $VARNEX_DISKS image file)
// with the tools of the bin folder: mtools for the files, syslinux for the boot loader. Nothing
// is mounted. Every step works on the disk's descriptor `disk`, opened and checked by
// vxdrives::openVolumeDisk: the tools get it as their descriptor 3 and reach the volume as
// /dev/fd/3@@offset, so the disk's name is never looked up again after its identity was checked.
#pragma once

#include "platform/win/drives.h"
#include "platform/win/process.h"

#include <string>

// How long one media tool may run before it is killed and the step fails.
inline constexpr int kMediaToolTimeoutMs = 5 * 60 * 1000;

// Deletes every file and folder of the volume's root. True also for a volume that was empty.
bool deleteVolumeFiles(const vxdrives::Volume& v, int disk, const vxproc::Pump& idle = nullptr);
// Makes the volume bootable: syslinux into its boot sector and "ldlinux.sys", and, on a partitioned disk,
// the master boot record's code from bin/mbr.bin and the volume's partition marked active.
bool installBootLoader(const vxdrives::Volume& v, int disk, const vxproc::Pump& idle = nullptr);
// Copies the staged tree (a native folder path) into the volume's root, reads it back and compares every
// file, then flushes the disk. False at the first step that fails (logged).
bool copyTreeToVolume(const vxdrives::Volume& v, int disk, const std::string& tree, const vxproc::Pump& idle = nullptr);
