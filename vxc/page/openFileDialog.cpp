/*
 * Fills in one request for the system dialog and takes the answer through a local string, so the
 * caller's path is assigned only after a successful pick.
 */
#include "vxc/page/openFileDialog.h"

#include "platform/win/msgbox.h"

bool openFileDialog(HWND owner, std::u16string& path, const char16_t* initialFolder) {
  vxwin::FileDialogRequest request;
  request.owner = owner;
  request.filters = {{u"All files (*.*)", u"*.*"}};
  request.filterIndex = 1;
  request.initialFolder = initialFolder ? initialFolder : u"";
  request.maxPathChars = 260;
  request.flags = vxwin::OFN_PATHMUSTEXIST | vxwin::OFN_FILEMUSTEXIST;
  std::u16string chosen;
  if (!vxwin::openFileDialog(request, &chosen)) return false;
  path = chosen;
  return true;
}
