/*
 * Runs a modal window that edits one file name and hands it back through a reference.
 * inputFileNameDialog puts the proposal into file-level state, creates the window and waits in
 * win_modalLoop. Meanwhile loadPage fills the page, updatePath copies an edit into workingName and
 * redraws the path, and accept or cancel closes the window. The outcome travels in workingName
 * alone: text left there after the loop means accepted, an empty string means cancelled. Since
 * this state is shared by the whole file, two such dialogs cannot run at once.
 */
#include "vxc/editor/inputFileName.h"

#include "common/CLSI.h"
#include "common/consoleMessages.h"
#include "common/fileio.h"
#include "common/vxcLog.h"
#include "platform/htmlayout/htmlayout_dom.hpp"
#include "platform/win/files.h"
#include "platform/win/msgbox.h"
#include "platform/win/msgwin.h"
#include "platform/win/utf.h"
#include "vxc/page/dialogPage.h"
#include "vxc/page/dialogWindow.h"
#include "vxc/page/internalErrorBox.h"
#include "vxc/page/markupWriter.h"
#include "vxc/page/pagePieces.h"
#include "vxc/page/skinFiles.h"

#include <vector>

namespace {

using htmlayout::dom::element;

constexpr const char* kSource = "inputFileName";
constexpr char16_t kWindowClass[] = u"VXInputFileName";

bool kindIsTemplate = true;
std::string workingName;
HWND dialogWindow = nullptr;

std::u16string folder() {
  return kindIsTemplate ? std::u16string(fileio::folder(fileio::templates))
                        : std::u16string(fileio::folder(fileio::connections));
}

std::u16string quotedPath() {
  // The name is joined straight onto the folder text with no separator added here, so folder() has
  // to end with one.
  return u"\"" + vxutf::fromUtf8(vxfs::nativePath(folder() + vxutf::fromUtf8(workingName) + u".vxc")) + u"\"";
}

bool allowedCharacters(const std::string& name) {
  // An empty name passes this loop, which is why accept tests for emptiness first.
  for (char c : name) {
    const bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

// A file of that name in the folder, in any letter case: one that failed to load is in no registry, yet
// writing the new file would replace it.
bool fileExists(const std::string& name) {
  std::vector<vxfs::DirEntry> entries;
  // The name serves as the search pattern. accept has already limited it to letters, digits, "_"
  // and "-", so it cannot hold a wildcard. A listing that fails counts as "no such file", and so
  // does a directory of that name.
  if (!vxfs::list(folder(), vxutf::fromUtf8(name) + u".vxc", entries)) return false;
  for (const vxfs::DirEntry& e : entries)
    if (!e.isDir) return true;
  return false;
}

void loadPage() {
  std::string document = "<html>\n<head>\n<style>\n";
  for (const char16_t* sheet : {u"common-body.css", u"inputFileName.css", u"command-button.css"})
    document += readSkinFile(sheet);
  document += "</style>\n<menu></menu>\n</head>\n<body>\n</body>\n</html>\n";
  HTMLayoutLoadHtml(dialogWindow, reinterpret_cast<const std::uint8_t*>(document.data()),
                    static_cast<unsigned>(document.size()));
  element root = element::root_element(dialogWindow);
  element menu = root.find_first("menu");
  if (menu) menu.set_html(vxutf::toUtf8(editContextMenusHtml()));
  element body = root.find_first("body");
  if (!body) {
    vxcLogError(kSource, __LINE__);
    return;
  }
  markupWriter w(u"<div class=\"div_h\"><div><b>Name:</b></div><div>");
  w.single(u"input").attr(u"id", u"fileName").attr(u"type", u"text").rawAttrs(u" maxLength=63 size=20");
  w.attr(u"filter", u"0~9a~zA~Z_-").attr(u"novalue", u"(Enter_name)").attr(u"value", vxutf::fromUtf8(workingName));
  // The path of a long installation folder wraps past the box's height: the box scrolls, and a keyboard can reach
  // it to scroll it.
  w.raw(u"</div></div>\n<br><div class=\"resultpath\" tabindex=\"0\">Location: ");
  w.open(u"i").attr(u"id", u"resultValue").text(quotedPath()).end();
  w.raw(u"</div>\n<br><button id=\"fileName_ok\" class=\"command savebutton\">OK</button>"
        u"<button id=\"fileName_cancel\" class=\"command cancelbutton\">Отмена</button>\n");
  const std::u16string& html = w.str();
  body.set_html(vxutf::toUtf8(html));
  body.update(true);
}

void cancel() {
  // Clearing comes before closing: inputFileNameDialog reads workingName once the loop ends, and
  // the empty string is its only sign of a cancel.
  workingName.clear();
  if (dialogWindow) win_closeDialog(dialogWindow);
}

// Each refusal returns with the window open and workingName intact, so the user can correct the
// text. Success stores nothing further: the name left in workingName is the result.
void accept() {
  if (workingName.empty()) return;
  // The proposal of a copy did not come through the field's filter and length: the same rules apply to it.
  if (workingName.size() > maxFileNameLength || !allowedCharacters(workingName)) {
    vxwin::messageBox(dialogWindow, u"Недопустимое имя файла", u"Ошибка", vxwin::MB_OK);
    return;
  }
  // Only the registry of the chosen kind is searched, so a connection's name does not block a
  // template at this step.
  const bool registered = kindIsTemplate ? findTemplate(workingName.c_str()) != nullptr
                                         : findConnection(workingName.c_str()) != nullptr;
  if (registered || fileExists(workingName)) {
    vxwin::messageBox(dialogWindow, u"Файл с таким именем уже существует", u"Ошибка", vxwin::MB_OK);
    return;
  }
  if (dialogWindow) win_closeDialog(dialogWindow);
}

bool updatePath(BEHAVIOR_EVENT_PARAMS& p) {
  if (p.cmd != EDIT_VALUE_CHANGED) return false;
  element source(p.he);
  if (!source || source.attribute("id") != u"fileName") return false;
  // The name is stored before the path element is looked up, so accept sees the latest text even
  // if the path cannot be redrawn.
  workingName = vxutf::toUtf8(source.text());
  element result = element::root_element(dialogWindow).find_first("i#resultValue");
  if (!result) {
    vxcLogError(kSource, __LINE__);
    return false;
  }
  result.set_text(quotedPath());
  result.update();
  return true;
}

const dialogPageButtons kButtons{u"fileName_ok", accept, u"fileName_cancel", cancel};

bool onEvent(void*, HELEMENT, unsigned group, void* prms) {
  if (dialogPage_okOrCancel(kButtons, group, prms)) return true;
  if (group == HANDLE_BEHAVIOR_EVENT) return updatePath(*static_cast<BEHAVIOR_EVENT_PARAMS*>(prms));
  return false;
}

// The close box knows nothing of the name: it cancels, so no unchecked name reaches the caller.
const dialogPageWindow kWindow{&dialogWindow, [](HWND) { loadPage(); }, onEvent, [](HWND) { cancel(); }};

vxwin::LRESULT wndProc(HWND hwnd, vxwin::UINT msg, vxwin::WPARAM wParam, vxwin::LPARAM lParam) {
  return dialogPage_wndProc(kWindow, hwnd, msg, wParam, lParam);
}

}  // namespace

bool inputFileNameDialog(bool templateKind, std::string& name) {
  kindIsTemplate = templateKind;
  workingName = name;
  // The caller's string is emptied at once, so the early returns below hand back false together
  // with an empty name.
  name.clear();
  if (!win_registerClass(wndProc, kWindowClass)) {
    workingName.clear();
    return false;
  }
  HWND hwnd = dialogPage_create(kWindowClass, templateKind ? u"Создать шаблон" : u"Создать соединение",
                                vxwin::WS_POPUP | vxwin::WS_CAPTION | vxwin::WS_SYSMENU | vxwin::WS_MINIMIZEBOX, -125,
                                -85, 350, 150);
  if (!hwnd) {
    workingName.clear();
    win_internalErrorBox(kSource, __LINE__, "inputFileNameDialog");
    return false;
  }
  dialogWindow = hwnd;
  // The loop gets the address of the handle, the same variable kWindow points at, and returns when
  // the dialog is over. Only then is workingName final.
  win_modalLoop(&dialogWindow);
  name = workingName;
  workingName.clear();
  return !name.empty();
}
