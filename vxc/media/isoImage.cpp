#include "vxc/media/isoImage.h"

#include "common/consoleMessages.h"
#include "common/fileio.h"
#include "common/vxcLog.h"
#include "platform/win/files.h"
#include "platform/win/msgbox.h"
#include "vxc/media/USBwizard.h"

#include <cerrno>
#include <cstdio>
#include <functional>
#include <utility>

namespace {

constexpr const char* kSource = "USBwizard";

std::function<bool(const std::string&)>& flushHook() {
  static std::function<bool(const std::string&)> hook;
  return hook;
}

// fsync of a file or folder; false with errno set.
bool flushed(const std::string& path) {
  if (flushHook() && !flushHook()(path)) {
    errno = EIO;
    return false;
  }
  return vxfs::flushPath(vxfs::consolePath(path));
}

std::string withoutFinalSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// Runs mkisofs on the staged tree into the temporary file; false (reported, the temporary file removed) when it
// fails or writes no image.
bool runMkisofs(const std::string& tool, const std::string& temporary, const std::u16string& volumeLabel,
                const std::string& tree, const vxproc::Pump& idle) {
  vxproc::Request how;
  how.program = tool;
  // Debian's genisoimage has no -force-uppercase: it takes the word for a file name, exits 0 and writes no
  // image. ISO 9660 names are upper case without it.
  how.args = {"-o",
              temporary,
              "-b",
              "boot/isolinux.bin",
              "-c",
              "boot/boot.cat",
              "-p",
              "Varnex",
              "-publisher",
              "Varnex",
              "-V",
              vxfs::toUtf8(volumeLabel),
              "-full-iso9660-filenames",
              "-allow-multidot",
              "-no-emul-boot",
              "-boot-load-size",
              "4",
              "-boot-info-table",
              "-quiet",
              tree};
  how.captureOutput = true;
  how.outputLimit = 16 << 10;
  const vxproc::Result r = vxproc::run(how, kIsoBuildTimeoutMs, idle);
  std::uint64_t size = 0;
  const bool made = vxfs::statTarget(vxfs::consolePath(temporary), &size) == vxfs::Kind::file && size > 0;
  if (!r.succeeded() || !made) {
    vxfs::removeFile(vxfs::consolePath(temporary));
    errno = r.error ? r.error : EIO;
    vxcLogAt("ERROR", kSource, __LINE__, "%s failed (started %d, exit %d, signal %d, timed out %d, image %s): %.400s",
             tool.c_str(), int(r.started), r.exitCode, r.signal, int(r.timedOut), made ? "written" : "missing",
             r.output.c_str());
    return false;
  }
  return true;
}

// Puts the master boot record over the image's first sectors, with a partition that spans the image, and pads
// the image to whole cylinders: a BIOS that boots the disk starts the loader found through the boot catalog.
bool makeHybrid(const std::string& temporary, const vxproc::Pump& idle) {
  vxproc::Request how;
  how.program = vxfs::nativePath(fileio::folder(fileio::bin) + u"isohybrid");
  how.args = {temporary};
  how.captureOutput = true;
  how.outputLimit = 16 << 10;
  const vxproc::Result r = vxproc::run(how, kIsoBuildTimeoutMs, idle);
  if (!r.succeeded()) {
    vxfs::removeFile(vxfs::consolePath(temporary));
    errno = r.error ? r.error : EIO;
    vxcLogAt("ERROR", kSource, __LINE__, "%s failed (started %d, exit %d, signal %d, timed out %d): %.400s",
             how.program.c_str(), int(r.started), r.exitCode, r.signal, int(r.timedOut), r.output.c_str());
    return false;
  }
  return true;
}

// Gives the built temporary file the target's name. The image reaches the disk before it takes the target's
// name, and the new name before success is told: a crash soon after a reported success must not leave a
// part-written image under the chosen name. False (reported) with neither file left.
bool putImageInPlace(const std::string& temporary, const std::string& target) {
  vxfs::setPermissions(vxfs::consolePath(temporary), 0644);
  if (!flushed(temporary)) {
    vxcLogError(kSource, __LINE__);
    vxfs::removeFile(vxfs::consolePath(temporary));
    return false;
  }
  if (!vxfs::replace(vxfs::consolePath(temporary), vxfs::consolePath(target))) {
    vxcLogError(kSource, __LINE__);
    vxfs::removeFile(vxfs::consolePath(temporary));
    return false;
  }
  const std::size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
  if (!flushed(folder)) {
    // The image's name may not outlive a crash: no image is reported, so none is left.
    vxcLogError(kSource, __LINE__);
    vxfs::removeFile(vxfs::consolePath(target));
    return false;
  }
  return true;
}

}  // namespace

bool stageIsoLoader(const std::u16string& stagingFolder) {
  const std::u16string bin = fileio::folder(fileio::bin).str();
  if (!vxfs::makeFolder(stagingFolder + u"boot") || !vxfs::makeFolder(stagingFolder + u"isolinux")) {
    vxcLogError(kSource, __LINE__);
    return false;
  }
  // The loader reads names with "/" between folders; "config FILE FOLDER" restarts it on FILE with FOLDER as the
  // folder that relative names are read from.
  static constexpr char handOver[] = "default varnex\nlabel varnex\n  config /boot/isolinux.cfg /boot/\n";
  if (!copyFileNoOverwrite(bin + u"isolinux49.bin", stagingFolder + u"boot\\isolinux.bin") ||
      !copyFileNoOverwrite(bin + u"ldlinux.c32", stagingFolder + u"isolinux\\ldlinux.c32") ||
      !vxfs::writeFileAtomic(stagingFolder + u"isolinux\\isolinux.cfg", handOver, sizeof handOver - 1)) {
    vxcLogError(kSource, __LINE__);
    return false;
  }
  return true;
}

bool buildIsoImage(const std::u16string& stagingFolder, const std::u16string& imagePath,
                   const std::u16string& volumeLabel, bool hybrid, const vxproc::Pump& idle) {
  const std::u16string bin = fileio::folder(fileio::bin).str();
  const std::string tool = vxfs::nativePath(bin + u"mkisofs");
  const std::string target = vxfs::nativePath(imagePath);
  const std::string tree = withoutFinalSlash(vxfs::nativePath(stagingFolder));
  if (bin.empty() || target.empty() || tree.empty()) {
    errno = EINVAL;
    vxcLogError(kSource, __LINE__);
    return false;
  }
  const vxfs::Kind there = vxfs::stat(imagePath);
  if (there != vxfs::Kind::missing && there != vxfs::Kind::file) {
    errno = EISDIR;
    vxcLogAt("ERROR", kSource, __LINE__, "The image path %s is not a regular file.", target.c_str());
    return false;
  }
  // A temporary name beside the target: the rename stays on one file system, and a failed build leaves the
  // old image in place.
  std::u16string made;
  if (!vxfs::makeUniqueFile(imagePath, made)) {
    vxcLogError(kSource, __LINE__);
    return false;
  }
  const std::string temporary = vxfs::nativePath(made);
  return runMkisofs(tool, temporary, volumeLabel, tree, idle) && (!hybrid || makeHybrid(temporary, idle)) &&
         putImageInPlace(temporary, target);
}

void setIsoFlushHookForTests(std::function<bool(const std::string&)> hook) { flushHook() = std::move(hook); }

bool askIsoImagePath(std::u16string* imagePath) {
  vxwin::FileDialogRequest ask;
  ask.owner = vxapp::mainWindow();
  ask.filters = {{u"CD Image File (*.iso)", u"*.iso"}};
  ask.fileName = u"varnex.iso";
  ask.maxPathChars = 260;
  ask.title = u"Сохранение образа компакт-диска";
  ask.flags = vxwin::OFN_OVERWRITEPROMPT | vxwin::OFN_NOCHANGEDIR | vxwin::OFN_PATHMUSTEXIST;
  ask.defaultExtension = u"iso";
  return vxwin::saveFileDialog(ask, imagePath);
}

void showIsoImageFailure() {
  vxwin::messageBox(vxapp::mainWindow(),
                    u"Ошибка при формировании образа. Возможно, программа не смогла создать файл в указанном месте "
                    u"из-за отсутствия прав на запись.",
                    u"Error", vxwin::MB_OK | vxwin::MB_ICONERROR);
}
