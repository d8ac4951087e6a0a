// The ISO 9660 image builder shared by the boot media makers (the wizard's USB image and the boot CD page):
// bin/mkisofs (Debian's genisoimage) turns a staged tree into an image bootable through "boot/isolinux.bin".
#pragma once

#include "platform/win/process.h"

#include <functional>
#include <string>

// How long one image build may take before the tool is killed and the build fails.
inline constexpr int kIsoBuildTimeoutMs = 10 * 60 * 1000;

// The boot loader's part of a staged image tree: "boot\isolinux.bin" (the bin folder's "isolinux49.bin", the
// image's El Torito boot file), and the loader's core "isolinux\ldlinux.c32" with "isolinux\isolinux.cfg",
// where this loader looks for them: that configuration hands over to "boot\isolinux.cfg" with "boot" as the
// folder its names are read from, so that the image's own configuration keeps its place and its "KERNEL" and
// "MEMTEST" name "boot\kernel" and "boot\memtest". False (logged) when a file cannot be copied or written; the
// callers have checked with bootFilesPresent that the bin folder holds both files.
bool stageIsoLoader(const std::u16string& stagingFolder);

// The UEFI boot image of a staged tree: a FAT file system holding the tree's "EFI\BOOT" files. UEFI firmware
// reads no ISO 9660; it starts "EFI\BOOT\bootx64.efi" from a FAT volume that a boot entry or partition names.
inline constexpr char16_t kEfiBootImage[] = u"boot\\efiboot.img";

// Makes the tree's kEfiBootImage from its "EFI" folder (bin/mkfs.fat, then bin/mcopy), just big enough for the
// files. The image must fit the boot entry's sector count (16 bits of 512-byte sectors): larger files are
// refused. False (logged) after a failure, with the step that failed in *failedStep, as the user is told it.
bool stageEfiBootImage(const std::u16string& stagingFolder, std::u16string* failedStep,
                       const vxproc::Pump& idle = nullptr);

// Builds the image of stagingFolder (a console path, staged with stageIsoLoader) at imagePath with the volume label.
// With hybrid, the image also gets a master boot record and partition table (bin/isohybrid) so that, written byte for
// byte to a USB disk, it boots from that disk too. A tree that holds kEfiBootImage (stageEfiBootImage) boots UEFI
// firmware as well: the image gets a second El Torito entry, for platform EFI, that names it, and, when hybrid, an EFI
// system partition over it (isohybrid --uefi, which adds a GPT beside the master boot record); a failure of either tool
// then puts the step in *failedStep (left empty otherwise). The image is written to a temporary file beside imagePath
// and renamed over it only when the tool exited 0 and left a non-empty file that was flushed to disk, so a failed build
// keeps an existing image; the folder is flushed after the rename (a failure there removes the new image). A target
// that exists and is not a regular file is refused. idle keeps the UI served while the tool runs. False after a
// failure, which is logged (source "USBwizard"); the caller shows its box.
bool buildIsoImage(const std::u16string& stagingFolder, const std::u16string& imagePath,
                   const std::u16string& volumeLabel, bool hybrid, const vxproc::Pump& idle = nullptr,
                   std::u16string* failedStep = nullptr);

// The save dialog of both makers: true with the chosen path in *imagePath, false when the user cancelled.
bool askIsoImagePath(std::u16string* imagePath);
// The box both makers show when the image could not be made.
void showIsoImageFailure();
// The box of a failed step of the UEFI boot (stageEfiBootImage, buildIsoImage): the step, and that no medium
// was made.
void showIsoStepFailure(const std::u16string& step);

// Test hook: called with the native path before each flush (the temporary image file, then its folder after the
// rename); false makes that flush fail. An empty hook restores the plain flushes.
void setIsoFlushHookForTests(std::function<bool(const std::string& nativePath)> hook);
