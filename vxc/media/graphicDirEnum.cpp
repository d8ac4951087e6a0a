#include "vxc/media/graphicDirEnum.h"

#include "common/fileio.h"
#include "common/textCopy.h"
#include "platform/win/files.h"

namespace {

// The images the boot loader looks for, in the order they are tested.
const char16_t* const skinImages[] = {u"menu.gif", u"menu.png", u"wait.gif", u"wait.png", u"popup.gif", u"popup.png"};

}  // namespace

graphicDirEnum::graphicDirEnum() : dirEnum(fileio::folder(fileio::graphic), "*") {}

graphicDirEnum::graphicDirEnum(const char16_t* folder) : dirEnum(folder, "*") {}

bool graphicDirEnum::isPlainName(const char16_t* name) {
  if (!name || !name[0]) return false;
  for (int i = 0; name[i]; ++i) {
    // The name goes into boot-loader configuration lines; anything else could break them.
    if (i >= 260) return false;
    char16_t c = name[i];
    bool plain = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' ||
                 c == u' ';
    if (!plain) return false;
  }
  return true;
}

bool graphicDirEnum::accept() {
  // A skin folder may be a link to a folder.
  const bool folder = isDirectory() || (isLink() && vxfs::statTarget(fullPath()) == vxfs::Kind::folder);
  if (!folder || !isPlainName(name())) return false;
  for (const char16_t* image : skinImages) {
    char16_t path[260];
    wcopyBounded(path, fullPath());
    appendWide(path, u"\\");
    appendWide(path, image);
    if (fileExists(path)) return true;
  }
  return false;
}
