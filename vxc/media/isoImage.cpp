#include "vxc/media/isoImage.h"

#include "common/consoleMessages.h"
#include "common/fileio.h"
#include "common/vxcLog.h"
#include "platform/win/files.h"
#include "platform/win/msgbox.h"
#include "vxc/media/USBwizard.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <utility>
#include <vector>

namespace {

constexpr const char* kSource = "USBwizard";

// The El Torito entry gives the UEFI boot image's length in 512-byte sectors, in 16 bits: a larger image would
// be read cut short, and isohybrid would make its partition as short.
constexpr std::uint64_t kEfiImageMaxKiB = 0xFFFF / 2;
// Smaller FAT images gain nothing: a floppy's size, which every FAT driver reads.
constexpr std::uint64_t kEfiImageMinKiB = 1440;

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

std::string binTool(const char16_t* name) { return vxfs::nativePath(fileio::folder(fileio::bin) + name); }

// Runs a bin tool to its end; false (logged) when it cannot start, times out or exits other than 0.
bool ranTool(const std::string& program, std::vector<std::string> args, const vxproc::Pump& idle) {
  vxproc::Request how;
  how.program = program;
  how.args = std::move(args);
  how.captureOutput = true;
  how.outputLimit = 16 << 10;
  // mtools refuses a FAT whose geometry fields do not match the disk it guesses; an image has none.
  how.extraEnv = {"MTOOLS_SKIP_CHECK=1"};
  const vxproc::Result r = vxproc::run(how, kIsoBuildTimeoutMs, idle);
  if (r.succeeded()) return true;
  errno = r.error ? r.error : EIO;
  vxcLogAt("ERROR", kSource, __LINE__, "%s failed (started %d, exit %d, signal %d, timed out %d): %.400s",
           program.c_str(), int(r.started), r.exitCode, r.signal, int(r.timedOut), r.output.c_str());
  return false;
}

// The size of a FAT image that holds these files: each rounded up to the largest cluster mkfs.fat picks for a
// FAT of up to 32 MiB, the two folders likewise, and room for the two FATs (16 bits for each of up to 64 Ki
// clusters), the root folder and the boot sector.
std::uint64_t efiImageKiB(const std::vector<vxfs::DirEntry>& files) {
  constexpr std::uint64_t cluster = 8, fixedPart = 320;
  std::uint64_t kib = fixedPart + 2 * cluster;
  for (const vxfs::DirEntry& f : files) kib += (f.size + cluster * 1024 - 1) / (cluster * 1024) * cluster;
  return kib < kEfiImageMinKiB ? kEfiImageMinKiB : kib;
}

std::string withoutFinalSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// Runs mkisofs on the staged tree into the temporary file; false (reported, the temporary file removed) when it
// fails or writes no image.
bool runMkisofs(const std::string& tool, const std::string& temporary, const std::u16string& volumeLabel,
                const std::string& tree, bool uefi, const vxproc::Pump& idle) {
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
              "-quiet"};
  // The entry that follows -eltorito-alt-boot takes its own emulation mode; -e gives it platform EFI, and its
  // sector count the whole image.
  if (uefi)
    how.args.insert(how.args.end(), {"-eltorito-alt-boot", "-e", vxfs::nativePath(kEfiBootImage), "-no-emul-boot"});
  how.args.push_back(tree);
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
// With uefi, a second partition, of type EFI system, covers the UEFI boot image, and a GPT names both as well:
// UEFI firmware starts the disk's "EFI\BOOT\bootx64.efi" from that partition.
bool makeHybrid(const std::string& temporary, bool uefi, const vxproc::Pump& idle) {
  vxproc::Request how;
  how.program = binTool(u"isohybrid");
  how.args = {temporary};
  if (uefi) how.args.insert(how.args.begin(), "--uefi");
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

bool stageEfiBootImage(const std::u16string& stagingFolder, std::u16string* failedStep, const vxproc::Pump& idle) {
  const std::u16string image = stagingFolder + kEfiBootImage;
  std::vector<vxfs::DirEntry> files;
  if (!vxfs::list(stagingFolder + u"EFI\\BOOT", u"*", files)) {
    *failedStep = u"папка EFI\\BOOT не прочитана";
    vxcLogError(kSource, __LINE__);
    return false;
  }
  const std::uint64_t kib = efiImageKiB(files);
  if (kib > kEfiImageMaxKiB) {
    errno = EFBIG;
    *failedStep = u"файлы папки EFI\\BOOT не помещаются в загрузочный образ UEFI (не больше 32 МБ)";
    vxcLogAt("ERROR", kSource, __LINE__, "The UEFI boot image would take %llu KiB, more than %llu.",
             static_cast<unsigned long long>(kib), static_cast<unsigned long long>(kEfiImageMaxKiB));
    return false;
  }
  const std::string native = vxfs::nativePath(image);
  if (!ranTool(binTool(u"mkfs.fat"), {"-C", native, std::to_string(kib)}, idle)) {
    *failedStep = u"mkfs.fat не создал загрузочный образ UEFI \"boot\\efiboot.img\"";
    vxfs::removeFile(image);
    return false;
  }
  // The folder with all it holds, under the image's root: "EFI/BOOT/bootx64.efi" and the rest.
  if (!ranTool(binTool(u"mcopy"),
               {"-s", "-i", native, withoutFinalSlash(vxfs::nativePath(stagingFolder + u"EFI")), "::/"}, idle)) {
    *failedStep = u"mcopy не записал папку EFI в загрузочный образ UEFI";
    vxfs::removeFile(image);
    return false;
  }
  return true;
}

bool buildIsoImage(const std::u16string& stagingFolder, const std::u16string& imagePath,
                   const std::u16string& volumeLabel, bool hybrid, const vxproc::Pump& idle,
                   std::u16string* failedStep) {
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
  const bool uefi = vxfs::statTarget(stagingFolder + kEfiBootImage) == vxfs::Kind::file;
  std::u16string ignored;
  std::u16string& step = failedStep ? *failedStep : ignored;
  step.clear();
  if (!runMkisofs(tool, temporary, volumeLabel, tree, uefi, idle)) {
    if (uefi) step = u"mkisofs не записал образ с загрузочной записью UEFI";
    return false;
  }
  if (hybrid && !makeHybrid(temporary, uefi, idle)) {
    if (uefi) step = u"isohybrid не добавил в образ раздел UEFI";
    return false;
  }
  return putImageInPlace(temporary, target);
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

void showIsoStepFailure(const std::u16string& step) {
  vxwin::messageBox(vxapp::mainWindow(), u"Ошибка при формировании образа: " + step + u". Носитель не создан.",
                    u"Error", vxwin::MB_OK | vxwin::MB_ICONERROR);
}
