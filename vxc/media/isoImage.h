// The ISO 9660 image builder shared by the boot media makers (the wizard's USB image and the boot CD page):
// bin/mkisofs (Debian's genisoimage) turns a staged tree into an image bootable through "boot/isolinux.bin".
#pragma once

#include "platform/win/process.h"

#include <functional>
#include <string>

// How long one image build may take before the tool is killed and the build fails.
inline constexpr int kIsoBuildTimeoutMs = 10 * 60 * 1000;

// Builds the image of stagingFolder (a console path; its "boot" folder holds "isolinux.bin" and, for Debian's
// isolinux, "ldlinux.c32") at imagePath with the volume label. The image is written to a temporary file beside
// imagePath and renamed over it only when the tool exited 0 and left a non-empty file that was flushed to disk,
// so a failed build keeps an existing image; the folder is flushed after the rename (a failure there removes
// the new image). A target that exists and is not a regular file is refused. idle keeps the UI served while
// the tool runs. False after a failure, which is logged (source "USBwizard"); the caller shows its box.
bool buildIsoImage(const std::u16string& stagingFolder, const std::u16string& imagePath,
                   const std::u16string& volumeLabel, const vxproc::Pump& idle = nullptr);

// The save dialog of both makers: true with the chosen path in *imagePath, false when the user cancelled.
bool askIsoImagePath(std::u16string* imagePath);
// The box both makers show when the image could not be made.
void showIsoImageFailure();

// Test hook: called with the native path before each flush (the temporary image file, then its folder after the
// rename); false makes that flush fail. An empty hook restores the plain flushes.
void setIsoFlushHookForTests(std::function<bool(const std::string& nativePath)> hook);
