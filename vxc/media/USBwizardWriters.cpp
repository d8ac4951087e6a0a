// The boot media writers: the bootable USB disk and the Raspberry Pi SD card are staged in a private
// temporary folder and committed to the disk at the end; the USB image is staged and turned into an ISO file.
#include "common/consoleMessages.h"
#include "common/fileio.h"
#include "common/vxcLog.h"
#include "platform/win/files.h"
#include "platform/win/msgbox.h"
#include "platform/win/msgwin.h"
#include "vxc/media/USBwizard.h"
#include "vxc/media/bootVolume.h"
#include "vxc/media/isoImage.h"
#include "vxc/media/wizardReaders.h"
#include "vxc/page/markupWriter.h"
#include "vxc/page/pageElements.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

using htmlayout::dom::element;

namespace {

constexpr const char* kSource = "USBwizard";
constexpr char kImageWriterPage[] = "https://rufus.ie/";

bool fail(int line) {
  vxcLogError(kSource, line);
  return false;
}

// Keeps the browser and the timers served while a tool runs on the UI thread.
void servePage() { vxwin::pumpMessages(); }

struct waitView {
  element tabs, buttons, wait;
};

// Only the please-wait block stays visible while the medium is written.
bool showWait(const element& root, waitView& v) {
  v.tabs = root ? root.find_first("div#tabs") : element();
  v.buttons = root ? root.find_first("div#wizard_buttons") : element();
  if (!v.tabs || !v.buttons) return fail(__LINE__);
  setDisplay(v.tabs, u"none");
  setDisplay(v.buttons, u"none");
  v.wait = root.find_first("div#wizardwait");
  if (!v.wait) return fail(__LINE__);
  setDisplay(v.wait, u"block");
  servePage();
  return true;
}

void showPages(waitView& v) {
  setDisplay(v.tabs, u"block");
  setDisplay(v.buttons, u"block");
  setDisplay(v.wait, u"none");
}

bool showDone(waitView& v, const std::string& html) {
  v.wait.set_style_attribute("top", u"40%");
  element text = v.wait.find_first("div#text");
  if (!text) return fail(__LINE__);
  text.set_html(html);
  element close = v.wait.find_first("button#wizard_endcancel");
  if (!close) return fail(__LINE__);
  setDisplay(close, u"block");
  v.wait.update(true);
  return true;
}

// Links in a version's folders are copied as what they name, checked first: the name must resolve, without a
// loop, to a file or folder inside the installation's program folder. Anything else is refused with a box, so
// that no medium is reported ready without a file its version links to.
struct linkCopy {
  std::string installation;        // the program folder, resolved, without a final slash
  std::vector<std::string> chain;  // the resolved folders being copied, outermost first
};

std::string resolved(const std::string& path) {
  std::u16string real;
  if (!vxfs::resolve(vxfs::consolePath(path), real)) return {};
  return vxfs::nativePath(real);
}

bool within(const std::string& path, const std::string& folder) {
  return !folder.empty() && path.compare(0, folder.size(), folder) == 0 &&
         (path.size() == folder.size() || path[folder.size()] == '/' || folder == "/");
}

bool refuseLink(const std::u16string& link, const std::u16string& why, int line) {
  const std::u16string shown = vxfs::consolePath(vxfs::nativePath(link));  // one kind of separator throughout
  vxwin::messageBox(vxapp::mainWindow(), u"Ссылка \"" + shown + u"\" не скопирована на носитель: " + why + u".",
                    u"Error", vxwin::MB_OK | vxwin::MB_ICONERROR);
  return fail(line);
}

bool copyFolder(const std::u16string& from, const std::u16string& to, bool subfolders, linkCopy& links);

// A link of the folder being copied: its target's content goes under the link's name.
bool copyLink(const std::u16string& link, const std::u16string& to, bool subfolders, linkCopy& links) {
  const std::string native = vxfs::nativePath(link);
  const std::string target = resolved(native);
  if (target.empty()) {
    const int why = errno;
    if (why == ELOOP) return refuseLink(link, u"ссылки образуют петлю", __LINE__);
    std::u16string named;
    vxfs::linkText(link, named);
    errno = why;
    if (why == ENOENT || why == ENOTDIR)
      return refuseLink(link, u"она указывает на несуществующий путь \"" + named + u"\"", __LINE__);
    return refuseLink(link, u"путь \"" + named + u"\" недоступен", __LINE__);
  }
  const std::u16string shown = vxfs::consolePath(target);
  const vxfs::Kind kind = vxfs::statTarget(shown);
  if (kind == vxfs::Kind::missing) return refuseLink(link, u"путь \"" + shown + u"\" недоступен", __LINE__);
  if (kind == vxfs::Kind::folder && !subfolders) return true;  // a folder, and this copy takes files only
  if (!within(target, links.installation))
    return refuseLink(link, u"она указывает на \"" + shown + u"\" за пределами папки установки", __LINE__);
  if (kind == vxfs::Kind::file) {
    vxfs::removeFile(to);
    return copyFileNoOverwrite(shown, to) || fail(__LINE__);
  }
  if (kind != vxfs::Kind::folder)
    return refuseLink(link, u"\"" + shown + u"\" не является ни файлом, ни папкой", __LINE__);
  // A folder that holds (or is) one being copied would be copied into itself without end.
  for (const std::string& outer : links.chain)
    if (within(outer, target)) return refuseLink(link, u"она указывает на папку, в которой находится сама", __LINE__);
  if (vxfs::stat(to) == vxfs::Kind::missing && !vxfs::makeFolder(to)) return fail(__LINE__);
  return copyFolder(shown + u"\\", to + u"\\", true, links);
}

bool copyFolder(const std::u16string& from, const std::u16string& to, bool subfolders, linkCopy& links) {
  std::vector<vxfs::DirEntry> entries;
  if (!vxfs::list(from, u"*", entries)) return fail(__LINE__);
  links.chain.push_back(resolved(vxfs::nativePath(from)));
  for (const vxfs::DirEntry& e : entries) {
    bool ok = true;
    if (e.isLink) {
      ok = copyLink(from + e.name, to + e.name, subfolders, links);
    } else if (e.isDir) {
      if (!subfolders) continue;
      if (vxfs::stat(to + e.name) == vxfs::Kind::missing && !vxfs::makeFolder(to + e.name)) return fail(__LINE__);
      ok = copyFolder(from + e.name + u"\\", to + e.name + u"\\", true, links);
    } else {
      vxfs::removeFile(to + e.name);
      ok = copyFileNoOverwrite(from + e.name, to + e.name) || fail(__LINE__);
    }
    if (!ok) return false;
  }
  links.chain.pop_back();
  return true;
}

bool copyVersionFolder(const std::u16string& from, const std::u16string& to, bool subfolders) {
  return copyFolderResolvingLinks(from, to, subfolders, fileio::folder(fileio::programs).str());
}

// Restores targetRoot when a writer that pointed it at its staging folder returns.
struct rootKeeper {
  std::u16string saved = wizard().targetRoot;
  ~rootKeeper() { wizard().targetRoot = saved; }
};

}  // namespace

bool copyFolderResolvingLinks(const std::u16string& from, const std::u16string& to, bool subfolders,
                              const std::u16string& bound) {
  linkCopy links;
  links.installation = resolved(vxfs::nativePath(bound));
  return copyFolder(from, to, subfolders, links);
}

bool copyPackages(const std::u16string& versionFolder, const std::u16string& root) {
  if (!vxfs::makeFolder(root + u"packages")) return fail(__LINE__);
  return copyVersionFolder(versionFolder + u"packages\\", root + u"packages\\", false);
}

bool copyPiBootFiles(const std::u16string& versionFolder, const std::u16string& root) {
  return copyVersionFolder(versionFolder + u"pi2\\localboot\\", root, true);
}

bool runSyslinux(const vxdrives::Volume& v, int disk) { return installBootLoader(v, disk, servePage); }

bool writeBootMedia() {
  wizardState& s = wizard();
  s.choicesToStore = {};
  element root = getWizardRoot();
  waitView view;
  if (!showWait(root, view)) return false;
  std::u16string version;
  if (!selectedVersionName(root, version)) return fail(__LINE__);
  if (s.wizardMode == usbDiskWizard) {
    const std::u16string bin = fileio::folder(fileio::bin).str();
    if (!bootFilesPresent(
            {bin + u"syslinux", bin + u"mbr.bin", version + u"packages\\kernel", version + u"packages\\memtest"}))
      return false;
  }
  // The disk page's check again on what the list shows now, the identity compared, and the question.
  if (!confirmTargetDisk()) {
    showPages(view);
    return true;
  }
  const vxdrives::Volume target = s.targetVolume;
  // The whole tree is made first: a field the settings file refuses stops the write before the disk is touched.
  const std::u16string stage = makeTempDir("varnex_medium");
  if (stage.empty()) return false;
  {
    rootKeeper keep;
    s.targetRoot = stage;
    if (s.wizardMode == usbDiskWizard ? !copyPackages(version, stage) : !copyPiBootFiles(version, stage)) return false;
    if (!writeMediaConfigs(version)) return false;
  }
  // The volume may have gone (or changed) while the tree was made. The disk is opened once and checked to be
  // the one chosen; every step after this works on that descriptor, never on the name again.
  vxdrives::Volume now;
  const int disk = vxdrives::volumeAt(target.letter, &now) && now.id == target.id && now.disk == target.disk
                       ? vxdrives::openVolumeDisk(target)
                       : -1;
  if (disk < 0) {
    vxwin::messageBox(s.wizardWindow,
                      u"Выбранный диск изменился после проверки. Проверьте выбор диска на странице \"Диск\".",
                      u"WARNING!", vxwin::MB_OK | vxwin::MB_ICONERROR);
    return fail(__LINE__);
  }
  struct diskKeeper {
    int fd;
    ~diskKeeper() { vxfs::close(fd); }
  } keepDisk{disk};
  if (!deleteVolumeFiles(target, disk, servePage))
    vxwin::messageBox(s.wizardWindow, u"Failed to delete all files.", u"Warning.",
                      vxwin::MB_OK | vxwin::MB_ICONEXCLAMATION);
  if (s.wizardMode == usbDiskWizard && !runSyslinux(target, disk)) {
    vxwin::messageBox(vxapp::mainWindow(),
                      u"Ошибка при установке. Возможно, недостаточно прав. Для работы вы должны иметь права локального "
                      u"Администратора.",
                      u"Error", vxwin::MB_OK | vxwin::MB_ICONERROR);
    return fail(__LINE__);
  }
  if (!copyTreeToVolume(target, disk, vxfs::nativePath(stage.substr(0, stage.size() - 1)), servePage)) return false;
  storeWizardChoices();
  return showDone(view, s.wizardMode == sdCardWizard
                            ? "SD карта с операционной системой тонких клиентов Varnex для "
                              "Raspberry&nbsp;Pi готова!"
                            : "USB диск с операционной системой тонких клиентов Varnex готов!");
}

bool makeISOImage() {
  wizardState& s = wizard();
  s.choicesToStore = {};
  element root = getWizardRoot();
  const std::u16string stage = makeTempDir("varnex_iso_generator");
  waitView view;
  if (!showWait(root, view)) return false;
  if (stage.empty()) return false;
  s.targetRoot = stage;
  std::u16string version;
  if (!selectedVersionName(root, version)) return fail(__LINE__);
  const std::u16string bin = fileio::folder(fileio::bin).str();
  if (!bootFilesPresent({bin + u"isolinux49.bin", bin + u"ldlinux.c32", bin + u"mkisofs", bin + u"isohybrid",
                         version + u"packages\\kernel", version + u"packages\\memtest"}))
    return false;
  // A version with a UEFI loader gets it on the image's own FAT boot image too.
  const bool uefi = regularFileAt(version + u"bootx64.efi");
  if (uefi && !bootFilesPresent({bin + u"mkfs.fat", bin + u"mcopy"})) return false;
  if (!stageIsoLoader(stage)) return false;
  if (!writeIsolinuxCfg() || !copyPackages(version, stage)) return false;
  if (!copyFileNoOverwrite(version + u"packages\\kernel", stage + u"boot\\kernel") ||
      !copyFileNoOverwrite(version + u"packages\\memtest", stage + u"boot\\memtest"))
    return fail(__LINE__);
  if (!writeMediaConfigs(version)) return false;
  std::u16string failedStep;
  if (uefi && !stageEfiBootImage(stage, &failedStep, servePage)) {
    showIsoStepFailure(failedStep);
    return false;
  }
  std::u16string image;
  if (!askIsoImagePath(&image)) {
    showPages(view);
    return true;
  }
  if (!buildIsoImage(stage, image, u"Varnex Boot USB", true, servePage, &failedStep)) {
    if (failedStep.empty()) showIsoImageFailure();
    else showIsoStepFailure(failedStep);
    return false;
  }
  storeWizardChoices();
  char path[1024];
  wideToUtf8Buffer(path, image.c_str());
  markupWriter8 done("ISO образ с операционной системой тонких клиентов Varnex подготовлен для записи на USB-флэш и "
                     "находится в <br>");
  done.text(path).raw("<br><br>Для записи образа на USB мы рекомендуем использовать ");
  done.open("a").attr("href", kImageWriterPage).raw("приложение Rufus").end();
  return showDone(view, done.str());
}
