// The boot-media wizard's window, page sequence, moves, page checks, keys, events and drive list.
#include "vxc/media/USBwizard.h"

#include "common/CLSI.h"
#include "common/aes_encrypt.h"
#include "common/fileio.h"
#include "common/ipv4Text.h"
#include "common/textCompare.h"
#include "common/textCopy.h"
#include "common/textEncoding.h"
#include "common/textNumbers.h"
#include "common/vxcLog.h"
#include "platform/htmlayout/htmlayout_dom.hpp"
#include "platform/win/msgbox.h"
#include "platform/win/msgwin.h"
#include "platform/win/utf.h"
#include "vxc/media/wizardReaders.h"
#include "vxc/page/busyWork.h"
#include "vxc/page/dialogPage.h"
#include "vxc/page/dialogWindow.h"
#include "vxc/page/internalErrorBox.h"
#include "vxc/page/markupWriter.h"
#include "vxc/page/notifyCallback.h"
#include "vxc/page/pageElements.h"
#include "vxc/page/pagePieces.h"
#include "vxc/page/skinFiles.h"

#include <cstdio>
#include <cstring>

using htmlayout::dom::element;

namespace {

// Runs a multi-page wizard that writes a boot disk or SD card, or prepares an ISO image. One
// shared state holds the mode, the choices and the list of page kinds; the current page is an
// index into that list, so a choice that adds or drops a page must rebuild it. Clicks, keys and
// tab events end in goToPage or onPanelActivated, which check the page being left before they
// move. A one-second timer refreshes the drive list and opens or closes the later tabs with it.
// The last page's button starts the writer through busyWork, during which input is swallowed.
constexpr const char* kSource = "USBwizard";
constexpr char16_t kClassName[] = u"VXUSBwizard";
constexpr std::uintptr_t kDiskTimer = 5;

bool sdMode() { return wizard().wizardMode == sdCardWizard; }
// The two modes save their window places under separate names, so moving one wizard does not shift
// the other.
const char* positionName() { return sdMode() ? "wizard" : "usb_wizard"; }

void closeWizard() { win_closeDialog(wizard().wizardWindow); }

// Finds the tab in the strip by its "panel" attribute; the page body carries the same text in
// "name" and is not matched. The result is empty when the root is empty or the tab was not built,
// as kind 6 is not in USB mode.
element tabOfKind(const element& root, int kind) {
  return root ? root.find_first("div[panel='panel-wizard%d']", kind) : element();
}

// Turns the page index into a page kind. An index outside 0 to 9 gives 0, which no page uses, so
// callers that switch on the kind fall to their default branch.
int currentKind() {
  const wizardState& s = wizard();
  if (s.currentPage < 0 || s.currentPage > 9) return 0;
  return s.pageKinds[s.currentPage];
}

// The second argument lists the state bits to clear, so exactly one of the two carries
// STATE_CHECKED. An empty element is ignored.
void setChecked(element e, bool on) {
  if (e) e.set_state(on ? STATE_CHECKED : 0, on ? 0 : STATE_CHECKED, true);
}

// The "server" option of the template "all": where the terminals find their TFTP server by default.
std::u16string defaultServerText() {
  // A template without the option, or with a null value, gives an empty string, and the server
  // field is then left blank.
  const option* o = allTemplate.find("server");
  if (!o || !o->value.c_str()) return {};
  return std::u16string(o->value.c_str());
}

}  // namespace

// One static object serves both modes, so opening a wizard resets the choices of the previous one.
// kWindow keeps the address of its wizardWindow member, which stays valid because the object is
// never moved.
wizardState& wizard() {
  static wizardState state;
  return state;
}

// ---------------------------------------------------------------- opening and the window

HWND USBwizard_open(bool sdCard) {
  wizardState& s = wizard();
  if (sdCard) {
    s.wizardMode = sdCardWizard;
    s.usbType = sdCardMedium;
  } else {
    s.wizardMode = usbDiskWizard;
    // Writing a disk in place needs administrator rights; without them only the image is offered.
    s.usbType = hasServiceManagerRights() ? bootableUsbDisk : usbIsoImage;
  }
  // These resets matter because the state outlives the window: without them a second run would
  // start with the drive mask, page and target volume of the first.
  s.setupType = setupShown;
  // A zero mask means no drives are listed yet. refreshDiskList compares against it, so the first
  // usable drive counts as a change and fills the list.
  s.lastDriveMask = 0;
  s.showAllDisks = false;
  s.currentPage = 0;
  std::memset(s.pageKinds, 0, sizeof s.pageKinds);
  s.targetVolume = {};
  if (!win_registerClass(USBwizardWndProc, kClassName)) return nullptr;
  vxwin::Rect main;
  vxwin::getWindowRect(vxapp::mainWindow(), &main);
  std::int32_t x = main.left + main.width() / 2 - 450, y = main.top + main.height() / 2 - 400;
  std::int32_t width = 900, height = 800;
  // Must be set before buildPageSequence, which adds the configuration files page for
  // configOnMedium alone.
  s.configSource = configFromTftp;
  // The centred 900 by 800 place computed above is the default; a saved place may replace it. The
  // size is raised afterwards, so a saved width of 700 still opens as 900.
  win_restorePosition(positionName(), &x, &y, &width, &height);
  const char16_t* title = sdCard ? u"Загрузочная SD карта для Raspberry Pi"
                                 : u"Загрузочный USB диск для x86 и x64 (UEFI)";
  if (width < 900) width = 900;
  if (height < 800) height = 800;
  // buildPageSequence refuses an index that is not below pageCount, so a fresh wizard has to claim
  // one page before the first call. The real count replaces the 1 there.
  s.currentPage = 0;
  s.pageCount = 1;
  buildPageSequence();
  HWND w = dialogPage_createAt(kClassName, title,
                               vxwin::WS_POPUP | vxwin::WS_CAPTION | vxwin::WS_SYSMENU | vxwin::WS_THICKFRAME |
                                   vxwin::WS_MINIMIZEBOX,
                               x, y, width, height);
  // The handle is cleared on failure, because other code tells from it whether a wizard is open.
  if (!w) {
    s.wizardWindow = nullptr;
    win_internalErrorBox(kSource, __LINE__, "USBwizardDialog");
    return nullptr;
  }
  return w;
}

void USBwizardDialog(bool sdCard) {
  if (!USBwizard_open(sdCard)) return;
  // The loop gets the address of the handle, not its value, so it can watch the shared state for
  // the end of the window.
  win_modalLoop(&wizard().wizardWindow);
}

namespace {

void loadWizardWindow(HWND hwnd) {
  buildWizardHtml();
  // The timer starts after the page is built, because refreshDiskList looks up elements in it. The
  // first read therefore comes about a second after opening.
  vxwin::setTimer(hwnd, kDiskTimer, 1000);
}

// The disk list is read anew every second; the window's place is kept for the next time.
bool onWizardMessage(HWND hwnd, vxwin::UINT msg, vxwin::WPARAM wParam, vxwin::LPARAM, vxwin::LRESULT* result) {
  if (msg == vxwin::WM_TIMER) {
    // Timer messages with other ids are also taken as handled, with result 0, but they do not
    // touch the disk list.
    if (wParam == kDiskTimer) refreshDiskList();
    *result = 0;
    return true;
  }
  // The place is saved while the window still exists, and false is returned so that the normal
  // handling of the message goes on.
  if (msg == vxwin::WM_DESTROY) win_savePosition(hwnd, positionName());
  return false;
}

// While a writer runs the window stays: the tools still write the medium, and the writer reports into it. A close
// box the user gave before the writer ended is the writer's too, though it reaches the window only after (the page
// sends its input one event after another): kept until then, it would take the result away unseen, and the user's
// next click, meant for the wizard, would land on the main window.
void onWizardClose(HWND hwnd) {
  // The close request is dropped, not postponed: the user has to close the window again once the
  // writer's input has passed.
  if (busyWork::inputNow()) return;
  win_closeDialog(hwnd);
}

// Ties the shared window procedure to this wizard. wizardElementProc acts on key and behavior
// events and returns false for the other subscribed groups.
const dialogPageWindow kWindow{.handle = &wizard().wizardWindow,
                               .loadPage = loadWizardWindow,
                               .onEvent = wizardElementProc,
                               .onClose = onWizardClose,
                               .events = HANDLE_MOUSE | HANDLE_KEY | HANDLE_TIMER | HANDLE_BEHAVIOR_EVENT,
                               .onMessage = onWizardMessage};

}  // namespace

vxwin::LRESULT USBwizardWndProc(HWND hwnd, vxwin::UINT msg, vxwin::WPARAM wParam, vxwin::LPARAM lParam) {
  return dialogPage_wndProc(kWindow, hwnd, msg, wParam, lParam);
}

// Logs and returns an empty element when the window has no document, so callers test the result
// before searching in it.
element getWizardRoot() {
  element root = element::root_element(wizard().wizardWindow);
  if (!root) vxcLogError(kSource, __LINE__);
  return root;
}

// ---------------------------------------------------------------- the document

namespace {

// The sheets are joined in this order into one style block, so at equal specificity a rule in a
// later sheet wins. USB_wizard.css is last to let it override the shared ones.
constexpr const char16_t* kWizardSheets[] = {u"common-body.css", u"command-button.css", u"main-body.css",
                                             u"main-button.css", u"main-select.css",    u"main-tabs.css",
                                             u"USB_wizard.css"};

// One tab and its page. The kind is the value stored in pageKinds and also the number in the
// markup, so the two must stay in step; the texts differ by mode.
struct tabMark {
  int kind;
  const char16_t* sdText;
  const char16_t* usbText;
};
// The order here is the order of the tabs on screen, which is why kind 2 stands before kind 1. It
// should match the order in which buildPageSequence adds pages, or Next would jump about in the
// strip.
constexpr tabMark kTabs[] = {
    {2, u"Тип USB", u"Тип USB"},
    {1, u"Диск", u"Диск"},
    {3, u"Сеть", u"Сеть"},
    {4, u"Конфигурация", u"Источник конфигурации"},
    {5, u"Файлы конфигурации", u"Файлы конфигурации"},
    {6, u"Дополнительные параметры", u"Дополнительные параметры"},
    {7, u"Версия", u"Версия"},
};

// The marks a tab carries when the page is built.
std::u16string tabMarks(int kind) {
  const wizardState& s = wizard();
  const bool sd = sdMode();
  // The tabs must open in a state that agrees with the first page of the sequence: kind 2 in USB
  // mode, kind 1 in SD mode, where the type tab exists but is hidden.
  switch (kind) {
    case 2: return sd ? u" style=\"display:none\"" : u" selected";
    case 1:
      if (sd) return u" selected";
      return s.usbType == usbIsoImage ? u" disabled" : u"";
    case 3:
    case 4:
    // An image needs no drive, so these tabs are open from the start. The other media, the SD card
    // included, wait until refreshDiskList has found a drive.
    case 7: return s.usbType == usbIsoImage ? u"" : u" disabled";
    // Kind 5 starts closed because the configuration source starts as TFTP; kind 6 waits for a
    // drive.
    default: return u" disabled";
  }
}

// Kind 7 has no case of its own and takes the default branch.
std::u16string pageOfKind(int kind) {
  switch (kind) {
    case 1: return diskPageHtml();
    case 2: return usbTypePageHtml();
    case 3: return networkPageHtml();
    case 4: return configSourcePageHtml();
    case 5: return configFilesPageHtml();
    case 6: return additionalParamsPageHtml();
    default: return passwordPageHtml();
  }
}

std::u16string wizardBodyHtml() {
  const bool sd = sdMode();
  std::u16string html;
  // The please-wait block is part of the page from the start but hidden. Its close button has its
  // own id, which onWizardClick treats like the normal cancel button.
  html += u"<div class=\"pleasewait\" id=\"wizardwait\" style=\"display:none\"><div id=\"text\">Пожалуйcта, ждите..."
          u"</div><br><br><button id=\"wizard_endcancel\" class=\"command closebutton\" "
          u"style=\"display:none; width:3em\">Закрыть</button></div>\n";
  html += u"<div id=\"tabs\" class=\"tabs\">\n<div class=\"strip\">\n";
  for (const tabMark& t : kTabs) {
    // The same test stands in both loops, so a tab is not built without its page or a page without
    // its tab.
    if (t.kind == 6 && !sd) continue;
    markupWriter w;
    // "panel" is what tabOfKind searches for, and "num" is the kind that onPanelActivated reads
    // back.
    w.open(u"div").attr(u"panel", u"panel-wizard" + intToWstring(t.kind)).attr(u"num", intToWstring(t.kind));
    html += w.rawAttrs(tabMarks(t.kind)).text(sd ? t.sdText : t.usbText).end().raw(u"\n").str();
  }
  html += u"</div>\n";
  for (const tabMark& t : kTabs) {
    if (t.kind == 6 && !sd) continue;
    // Has to name the same kind that tabMarks marks as selected, or the strip and the visible page
    // would disagree.
    const bool selected = (t.kind == 2 && !sd) || (t.kind == 1 && sd);
    markupWriter w;
    w.open(u"div").attr(u"name", u"panel-wizard" + intToWstring(t.kind)).flag(u"selected", selected);
    html += w.raw(pageOfKind(t.kind)).end().raw(u"\n").str();
  }
  html += u"</div>\n";
  html += u"<div class=\"div_h\" id=\"wizard_buttons\" style=\"horizontal-align:right\">";
  html += u"<button id=\"wizard_back\" class=\"command backbutton\" disabled>Назад</button>";
  // SD mode starts on the disk page with no drive listed, so Next is disabled until
  // refreshDiskList finds one. USB mode starts on the type page, which needs no drive.
  html += sd ? u"<button id=\"wizard_next\" class=\"command nextbutton\" disabled>Далее</button>"
             : u"<button id=\"wizard_next\" class=\"command nextbutton\">Далее</button>";
  html += u"<button id=\"wizard_done\" class=\"command savebutton\" style=\"display:none\">Создать</button>";
  html += u"<button id=\"wizard_cancel\" class=\"command closebutton\">Закрыть</button></div>\n";
  return html;
}

}  // namespace

// Builds the document in two steps: a skeleton with the styles is loaded first, then the menus and
// the body are set as UTF-8 fragments into its empty elements. Without a root or body it stops,
// leaving the page unfilled.
void buildWizardHtml() {
  HWND w = wizard().wizardWindow;
  std::string document = "<html>\n<head>\n<style>\n";
  document += "@font-face { font-family:\"fontello\"; src: url(fontello.ttf); }\n";
  for (const char16_t* sheet : kWizardSheets) document += readSkinFile(sheet);
  document += "</style>\n<menu></menu>\n</head>\n<body>\n</body>\n</html>\n";
  HTMLayoutLoadHtml(w, reinterpret_cast<const std::uint8_t*>(document.data()), unsigned(document.size()));
  element root = getWizardRoot();
  if (!root) return;
  if (element menu = root.find_first("menu")) menu.set_html(wideToUtf8(editContextMenusHtml()));
  element body = root.find_first("body");
  if (!body) {
    vxcLogError(kSource, __LINE__);
    return;
  }
  body.set_html(wideToUtf8(wizardBodyHtml()));
  body.update(true);
  if (!sdMode()) {
    // In USB mode the version list is filled here once; in SD mode updateWizardButtons fills it on
    // reaching the last page. The captions call then fits the button text and tabs to the medium
    // chosen at opening.
    versionOptionsHtml();
    updateWizardCaptions();
  }
}

// ---------------------------------------------------------------- sequence, captions and buttons

void buildPageSequence() {
  wizardState& s = wizard();
  // The old index is needed to remember the current page, so an index outside the old sequence
  // leaves the sequence untouched.
  if (s.currentPage < 0 || s.currentPage > 9 || s.currentPage >= s.pageCount) {
    vxcLogError(kSource, __LINE__);
    return;
  }
  // The page is remembered by kind, because its index can shift. In SD mode an empty slot counts
  // as the disk page, the first one there.
  int remembered = s.pageKinds[s.currentPage];
  if (sdMode() && remembered == 0) remembered = 1;
  std::memset(s.pageKinds, 0, sizeof s.pageKinds);
  std::uint8_t n = 0;
  // The longest sequence in either mode has six entries, well within the ten indexes that the
  // range checks allow.
  auto add = [&](int kind) { s.pageKinds[n++] = std::uint8_t(kind); };
  if (sdMode()) {
    add(1);
    add(3);
    add(4);
    if (s.configSource == configOnMedium) add(5);
    add(6);
    add(7);
  } else {
    add(2);
    // For an image the disk page is left out, so Next goes from the type page straight to the
    // network page.
    if (s.usbType == bootableUsbDisk) add(1);
    add(3);
    add(4);
    if (s.configSource == configOnMedium) add(5);
    add(7);
  }
  s.pageCount = n;
  s.currentPage = 0;
  // With kinds 2, 1, 3, 4, 7 and the user on kind 4, the index is 3; choosing files on the medium
  // gives 2, 1, 3, 4, 5, 7 and the index stays 3. If the remembered kind is gone, the wizard falls
  // back to page 0.
  for (int i = 0; i < n; ++i)
    if (s.pageKinds[i] == remembered) s.currentPage = i;
}

// Fits captions and tabs to the USB medium. The else branch treats whatever is not a bootable disk
// as an image, so this is for USB mode; buildWizardHtml skips it for an SD card.
void updateWizardCaptions() {
  wizardState& s = wizard();
  element root = getWizardRoot();
  if (!root) return;
  element caption = root.find_first("div#gen_caption");
  element done = root.find_first("#wizard_done");
  const bool tab5 = s.configSource == configOnMedium;
  if (s.usbType == bootableUsbDisk) {
    setEnabled(tabOfKind(root, 1), true);
    if (caption) caption.set_text(u"   Создать загрузочный USB диск");
    if (done) done.set_text(u"Создать");
    // For a disk the later tabs depend on the last drive mask shown. Switching to the image and
    // back therefore restores them without waiting for the list to change.
    const bool drives = s.lastDriveMask != 0;
    setEnabled(tabOfKind(root, 3), drives);
    setEnabled(tabOfKind(root, 4), drives);
    setEnabled(tabOfKind(root, 5), drives && tab5);
    setEnabled(tabOfKind(root, 7), drives);
  } else {
    setEnabled(tabOfKind(root, 1), false);
    if (caption) caption.set_text(u"   Подготовить ISO образ для записи на USB диск");
    if (done) done.set_text(u"Подготовить образ");
    setEnabled(tabOfKind(root, 3), true);
    setEnabled(tabOfKind(root, 4), true);
    setEnabled(tabOfKind(root, 5), tab5);
    setEnabled(tabOfKind(root, 7), true);
  }
  // Comes last because the change of medium adds or drops the disk page.
  buildPageSequence();
}

void updateWizardButtons() {
  const wizardState& s = wizard();
  element root = getWizardRoot();
  element buttons = root ? root.find_first("div#wizard_buttons") : element();
  element next = buttons ? buttons.find_first("#wizard_next") : element();
  element back = buttons ? buttons.find_first("#wizard_back") : element();
  element done = buttons ? buttons.find_first("#wizard_done") : element();
  // The three buttons are changed together, so if one is not found none of them is touched.
  if (!next || !back || !done) {
    vxcLogError(kSource, __LINE__);
    return;
  }
  setEnabled(next, true);
  setEnabled(back, true);
  // This test precedes the one for kind 7, so the first page shows Next and a disabled Back.
  if (s.currentPage == 0) {
    setEnabled(back, false);
    setDisplay(next, u"inline-block");
    setDisplay(done, u"none");
  } else if (currentKind() == 7) {
    // Kind 7 ends both sequences, so the button that starts the writer takes the place of Next
    // here.
    setDisplay(next, u"none");
    setDisplay(done, u"inline-block");
    // Done on arrival, since buildWizardHtml fills the version list in USB mode alone.
    if (sdMode()) versionOptionsHtml();
  } else {
    setDisplay(next, u"inline-block");
    setDisplay(done, u"none");
  }
}

// ---------------------------------------------------------------- moves

void goToPage(int index) {
  wizardState& s = wizard();
  if (s.currentPage < 0 || s.currentPage > 9 || s.currentPage >= s.pageCount) {
    vxcLogError(kSource, __LINE__);
    return;
  }
  // The step from index 1 to index 0 alone skips the check, so a user without a suitable disk can
  // still return to the type page. From index 2 back to 1 the page must pass.
  if (!(s.currentPage == 1 && index == 0) && !validateWizardPage()) return;
  if (index < 0 || index >= s.pageCount) {
    vxcLogError(kSource, __LINE__);
    return;
  }
  element root = getWizardRoot();
  element from = tabOfKind(root, currentKind());
  element to = tabOfKind(root, s.pageKinds[index]);
  element strip = from ? from.parent() : element();
  if (!from || !to || !strip) {
    vxcLogError(kSource, __LINE__);
    return;
  }
  // The event is posted, so the strip handles it later, after currentPage has been set. When the
  // tab then reports itself expanded, its kind already equals the current one and onPanelActivated
  // does not check the page a second time.
  strip.post_event(ACTIVATE_CHILD, 0, to);
  s.currentPage = index;
  updateWizardButtons();
}

// Handles a tab that is already expanded, by a click or by goToPage. A move the page check refuses
// therefore has to be undone, not prevented.
bool onPanelActivated(element tab) {
  wizardState& s = wizard();
  const int kind = tab ? wideToInt(tab.attribute("num").c_str()) : 0;
  // Sequences end with kind 7, the highest number, so the last entry serves as the upper limit for
  // a valid kind.
  const int last = s.pageCount > 0 && s.pageCount <= 10 ? s.pageKinds[s.pageCount - 1] : 0;
  if (kind <= 0 || kind > last) {
    vxcLogError(kSource, __LINE__);
    return false;
  }
  if (kind != currentKind() && !validateWizardPage()) {
    element strip = tab.parent();
    element current = tabOfKind(getWizardRoot(), currentKind());
    if (!strip || !current) {
      vxcLogError(kSource, __LINE__);
      return false;
    }
    // Sends the strip back to the page that failed its check. That tab's own event then carries
    // the current kind and passes without another check, so no loop or second message box arises.
    strip.post_event(ACTIVATE_CHILD, 0, current);
    updateWizardButtons();
    return true;
  }
  for (int i = 0; i < s.pageCount; ++i)
    if (s.pageKinds[i] == kind) s.currentPage = i;
  updateWizardButtons();
  return true;
}

// ---------------------------------------------------------------- page checks

namespace {

// Checks the chosen disk and also records it: targetRoot and targetVolume are filled here for the
// writer. It therefore has to run again whenever the choice may have changed, as confirmTargetDisk
// does.
bool diskPageAccepts(const element& root) {
  wizardState& s = wizard();
  if (!selectedDiskLetter(root)) return false;
  // Appends to what setTargetDrive stored, so that call must have reset targetRoot to the bare
  // letter: "E" becomes "E:\" here.
  s.targetRoot += u":\\";
  std::u16string fileSystem;
  if (!vxdrives::volumeInformation(s.targetRoot, nullptr, &fileSystem)) {
    vxcLogError(kSource, __LINE__);
    return false;
  }
  // The comparison ignores case and is on the whole name, so "FAT32" passes while "NTFS" and
  // "exFAT" get the message.
  if (!equalsIgnoreCaseWA(fileSystem.c_str(), "fat") && !equalsIgnoreCaseWA(fileSystem.c_str(), "fat32")) {
    vxwin::messageBox(s.wizardWindow, u"You should format disk to FAT or FAT32 at first.",
                      u"FAT or FAT32 filesystem required.", vxwin::MB_OK | vxwin::MB_ICONERROR);
    return false;
  }
  vxdrives::volumeAt(char(s.targetRoot[0]), &s.targetVolume);
  return true;
}

void errorBox(const char16_t* text) {
  vxwin::messageBox(wizard().wizardWindow, text, u"Error", vxwin::MB_OK | vxwin::MB_ICONERROR);
}

}  // namespace

bool dnsListAccepts(const char16_t* text) {
  // An empty field is accepted, so a name server is optional.
  if (!text || !*text) return true;
  const char16_t* cursor = text;
  int items = 0;
  // A list that ends in a separator has an empty last item: refused, as a terminal would refuse it.
  while (cursor) {
    char16_t item[64];
    if (!nextListItem(&cursor, item)) return false;
    std::uint32_t address = 0;
    // Up to four addresses pass; the fifth raises the count to 5 and refuses the list, as does one
    // item that is not an IPv4 address.
    if (!parseIPv4Wide(item, &address, nullptr) || ++items > 4) return false;
  }
  return true;
}

// Reports the first field that fails, in the order of the table, and stops there. The fields are
// read for a fixed address alone.
bool validateNetworkPage(const element& root) {
  element local = root ? root.find_first("button#network_local") : element();
  if (!local) {
    vxcLogError(kSource, __LINE__);
    return false;
  }
  if (!isChecked(local)) return true;
  // The client address must stay first, because the zero test below recognises it by comparing
  // with fields[0].selector. A mask or gateway of 0 is accepted.
  const struct {
    const char* selector;
    const char16_t* message;
  } fields[] = {{"input#clientIP", u"IP терминала: incorrect."},
                {"input#netmask", u"Маска подсети: incorrect."},
                {"input#routerIP", u"Основной шлюз: incorrect."}};
  for (const auto& f : fields) {
    std::uint32_t address = 0;
    if (!getInputIP(&address, f.selector)) {
      errorBox(f.message);
      return false;
    }
    // The terminal's own address is the one a fixed setting cannot leave out.
    if (address == 0 && f.selector == fields[0].selector) {
      errorBox(kClientIPRequired);
      return false;
    }
  }
  char16_t dns[64];
  // The text has to fit the 64-unit buffer with its terminator; a failed read and a malformed list
  // give the same message.
  if (!getInputText(dns, "input#nameserverIP", wizard().wizardWindow) || !dnsListAccepts(dns)) {
    errorBox(u"Сервер DNS: incorrect.");
    return false;
  }
  return true;
}

bool validateConfigPage(const element& root) {
  element local = root ? root.find_first("button#config_local") : element();
  if (!local) {
    vxcLogError(kSource, __LINE__);
    return false;
  }
  // With the configuration on the medium the server field is not read. Otherwise the TFTP address
  // must parse, for the HTTP source as well.
  if (isChecked(local)) return true;
  std::uint32_t address = 0;
  if (!getInputIP(&address, "input#tftpIP")) {
    errorBox(u"Сервер TFTP: incorrect.");
    return false;
  }
  return true;
}

// Checks the page being shown, not the one being entered. Other kinds have nothing to check; for
// the disk page the check also stores the chosen target.
bool validateWizardPage() {
  element root = getWizardRoot();
  switch (currentKind()) {
    case 1: return diskPageAccepts(root);
    case 3: return validateNetworkPage(root);
    case 4: return validateConfigPage(root);
    default: return true;
  }
}

// ---------------------------------------------------------------- keys and element events

bool onWizardKey(KEY_PARAMS& p) {
  if (p.cmd != KEY_DOWN) return false;
  wizardState& s = wizard();
  switch (p.key_code) {
    // Backspace goes one page back, except in a text input, where it is an editing key. With
    // nothing focused it is consumed without a move.
    case 8: {
      element root = getWizardRoot();
      element focused = root ? root.find_first(":focus") : element();
      if (!focused) return true;
      if (equalsIgnoreCaseWA(std::u16string(u"input").c_str(), focused.get_element_type()) &&
          equalsIgnoreCaseWA(focused.attribute("type").c_str(), "text"))
        return true;
      element back = root.find_first("#wizard_back");
      if (!back) {
        vxcLogError(kSource, __LINE__);
        return false;
      }
      // Keys bypass the button, so its disabled state is tested here; otherwise the keyboard could
      // make a move the mouse cannot.
      if (!back.get_state(STATE_DISABLED) && s.currentPage >= 1) goToPage(s.currentPage - 1);
      return true;
    }
    case 13: {
      element root = getWizardRoot();
      element next = root ? root.find_first("#wizard_next") : element();
      if (!next) {
        vxcLogError(kSource, __LINE__);
        return false;
      }
      // The upper bound keeps Enter from doing anything on the last page, so it does not start the
      // writer.
      if (!next.get_state(STATE_DISABLED) && s.currentPage < s.pageCount - 1) goToPage(s.currentPage + 1);
      return true;
    }
    case 27: closeWizard(); return true;
    default: return false;
  }
}

bool wizardElementProc(void*, HELEMENT, unsigned group, void* prms) {
  if (!prms) return false;
  // While a writer runs only its please-wait block shows: no key and no click acts (Esc would close the window
  // under the writer, Enter and Backspace move pages behind the block).
  // Keys and clicks the user made while the writer ran can still be on their way (the page sends them one after
  // another): they were the writer's too, and must not act on its result (Esc would close it unseen).
  if ((group == HANDLE_KEY || group == HANDLE_BEHAVIOR_EVENT) && busyWork::inputNow()) return true;
  switch (group) {
    case HANDLE_KEY: return onWizardKey(*static_cast<KEY_PARAMS*>(prms));
    case HANDLE_BEHAVIOR_EVENT: return onWizardEvent(*static_cast<BEHAVIOR_EVENT_PARAMS*>(prms));
    default: return false;
  }
}

// Converts the password to UTF-8, copies it into a fixed 64-byte buffer, hashes the bytes up to
// the terminator into 16 bytes and writes those as hex. Because of the buffer, text beyond its
// capacity does not affect the hash.
std::u16string setupPasswordHash(const std::u16string& password) {
  char text[64];
  copyFixedString64(text, wideToUtf8(password).c_str());
  std::uint8_t digest[16];
  passwordDigestBytes(reinterpret_cast<const std::uint8_t*>(text), std::strlen(text), digest);
  char hex[33];
  passwordHashText(digest, hex);
  // Two hex digits for each of 16 bytes give 32 characters; the 33rd is the terminator and is left
  // out.
  return std::u16string(hex, hex + 32);
}

bool onWizardEvent(BEHAVIOR_EVENT_PARAMS& p) {
  element source(p.he);
  switch (p.cmd) {
    case BUTTON_CLICK: return onWizardClick(source);
    case EDIT_VALUE_CHANGED: {
      const char16_t* id = source ? source.get_attribute("id") : nullptr;
      if (!id) return false;
      if (wstrEqualNoCase(id, u"pass_editValue")) {
        element root = element::root_element(wizard().wizardWindow);
        if (!root) {
          vxcLogError(kSource, __LINE__);
          return false;
        }
        if (element hash = root.find_first("input#str_editValue")) {
          // Rewrites the hash field with each change of the password field, so the two stay in
          // step while the user types.
          hash.set_value(setupPasswordHash(source.get_value()));
          hash.update(true);
        }
      }
      return false;
    }
    case ELEMENT_EXPANDED:
      // Other elements can expand too; the "panel" attribute singles out the tabs of the strip.
      if (source && source.get_attribute("panel")) return onPanelActivated(source);
      return false;
    default: return false;
  }
}

// ---------------------------------------------------------------- clicks

namespace {

// The network choices: where the address fields and the TFTP server field stand after each.
bool chooseNetwork(const element& root, int choice) {
  element params = root.find_first("div#div_network_params");
  element askTftp = root.find_first("#config_askTFTP");
  element tftpRow = root.find_first("div#divTftp");
  element tftpIP = root.find_first("input#tftpIP");
  if (!askTftp || !tftpRow || !tftpIP) {
    vxcLogError(kSource, __LINE__);
    return false;
  }
  const bool local = choice == 2;
  setEnabled(params, local);
  setDisplay(askTftp, local ? u"none" : u"inline-block");
  setChecked(askTftp, !local);
  setEnabled(tftpRow, local);
  // A fixed address gets the template's server as a default. Otherwise the field is emptied,
  // matching the checked box and the disabled row, which is the same pairing askServer keeps.
  tftpIP.set_value(local ? defaultServerText() : std::u16string());
  tftpIP.update(true);
  setEnabled(root.find_first("div#div_wifi"), choice != 0);
  return true;
}

void chooseConfigSource(const element& root, configSourceNumber source) {
  wizardState& s = wizard();
  setEnabled(root.find_first("div#div_tftpconfig_params"), source == configFromTftp);
  setEnabled(root.find_first("div#div_httpconfig_params"), source == configFromHttp);
  // Stored before buildPageSequence, which reads it to decide on the files page. The user's
  // current page is kept by its kind.
  s.configSource = source;
  setEnabled(tabOfKind(root, 5), source == configOnMedium);
  buildPageSequence();
}

bool askServer(const element& root, const element& box, const char* rowSelector, const char* inputSelector) {
  // find_first takes a format string, so the selector is passed as its argument and not as the
  // format itself.
  element input = root.find_first("%s", inputSelector);
  if (!input) {
    vxcLogError(kSource, __LINE__);
    return false;
  }
  const bool ask = isChecked(box);
  setEnabled(root.find_first("%s", rowSelector), !ask);
  input.set_value(ask ? std::u16string() : defaultServerText());
  input.update(true);
  return true;
}

// The wizard's window stays enabled while the writer runs, to show its please-wait block; its keys, clicks and
// close box are refused as the writer's (busyWork::inputNow).
bool runWriter() {
  // Bootable disk and SD card share writeBootMedia; the image alone goes to makeISOImage. The type
  // is read when the work starts.
  const bool ok = busyWork::run([] { return wizard().usbType == usbIsoImage ? makeISOImage() : writeBootMedia(); });
  if (ok) return true;
  // On failure the message comes before the close, while the wizard is still there to own the box.
  // On success this function leaves the window open.
  vxwin::messageBox(wizard().wizardWindow, u"Произошла ошибка при записи диска", u"Ошибка", vxwin::MB_OK);
  closeWizard();
  return false;
}

}  // namespace

// Dispatches by the element's id. An element without an id is left to others, while an unknown id
// is reported as handled.
bool onWizardClick(element clicked) {
  wizardState& s = wizard();
  const char16_t* idText = clicked ? clicked.get_attribute("id") : nullptr;
  if (!idText) return false;
  const std::u16string_view id(idText);
  element root = getWizardRoot();
  if (!root) return true;
  if (id == u"wizard_back") {
    goToPage(s.currentPage - 1);
  } else if (id == u"wizard_next") {
    goToPage(s.currentPage + 1);
  } else if (id == u"show_alldisks") {
    if (isChecked(clicked)) {
      const int answer = vxwin::messageBox(
          s.wizardWindow,
          u"Все содержимое диска будет удалено при установке Varnex. Используйте этот флажок только если мастер не "
          u"находит нужный вам диск. Показать все диски?",
          u"Внимание", vxwin::MB_YESNO);
      s.showAllDisks = answer == vxwin::IDYES;
      // Answering No clears the check mark again, so the box and showAllDisks agree. The list
      // itself changes at the next timer tick, when the mask comes out different.
      if (!s.showAllDisks) setChecked(clicked, false);
    } else {
      s.showAllDisks = false;
    }
  } else if (id == u"setup_type_default") {
    s.setupType = setupShown;
  } else if (id == u"setup_type_hidesetup") {
    s.setupType = setupHidden;
  } else if (id == u"setup_type_nosetup") {
    s.setupType = setupNone;
  } else if (id == u"wizard_cancel" || id == u"wizard_endcancel") {
    closeWizard();
  } else if (id == u"usbboot" || id == u"usbiso") {
    s.usbType = id == u"usbboot" ? bootableUsbDisk : usbIsoImage;
    updateWizardCaptions();
  } else if (id == u"network_net" || id == u"use_netwizard" || id == u"network_local") {
    // Both comparisons fail for network_local, which gives 2.
    if (!chooseNetwork(root, id == u"use_netwizard" ? 0 : id == u"network_net" ? 1 : 2)) return false;
  } else if (id == u"config_tftp") {
    chooseConfigSource(root, configFromTftp);
  } else if (id == u"config_http") {
    chooseConfigSource(root, configFromHttp);
  } else if (id == u"config_local") {
    chooseConfigSource(root, configOnMedium);
  } else if (id == u"config_askTFTP") {
    return askServer(root, clicked, "div#divTftp", "input#tftpIP");
  } else if (id == u"config_askHTTP") {
    return askServer(root, clicked, "div#divhttpIP", "input#httpIP");
  } else if (id == u"config_resolution_save") {
    setEnabled(root.find_first("div#div_resolution"), isChecked(clicked));
  } else if (id == u"config_rotate_save") {
    setEnabled(root.find_first("div#div_rotate"), isChecked(clicked));
  } else if (id == u"use_password") {
    setEnabled(root.find_first("div#div_password"), isChecked(clicked));
  } else if (id == u"generatesd" || id == u"wizard_done") {
    return runWriter();
  } else if (id == u"view") {
    // The search starts from the div around the button, so the button toggles the password field
    // beside it.
    element box = clicked.select_parent("div");
    element input = box ? box.find_first("input#pass_editValue") : element();
    if (!input) return false;
    input.set_attribute("type", input.attribute("type") == u"password" ? u"text" : u"password");
    input.update(true);
  }
  return true;
}

// ---------------------------------------------------------------- the drive list

std::u16string diskSizeText(std::uint64_t totalBytes) {
  char text[64];
  // Units are binary: 16,000,000,000 bytes show as "14.90 GB". The test is strict, so exactly 1
  // GiB shows as "1024 MB".
  const double gb = double(totalBytes) / double(1ull << 30);
  if (gb > 1.0) std::snprintf(text, sizeof text, "%0.2f GB", gb);
  else std::snprintf(text, sizeof text, "%llu MB", static_cast<unsigned long long>(totalBytes >> 20));
  return std::u16string(text, text + std::strlen(text));
}

namespace {

// Index 2 gives "C:\", the same numbering as the bits of the drive mask.
std::u16string rootOf(int letterIndex) { return {char16_t(u'A' + letterIndex), u':', u'\\'}; }

std::uint32_t usableDriveMask() {
  const wizardState& s = wizard();
  // Bit 0 is A:. The constant clears A: and B: and the four top bits; the loop reads just bits 2
  // to 25, C: to Z:.
  std::uint32_t mask = vxdrives::logicalDrives() & ~(3u | 0xF0000000u);
  std::uint32_t usable = 0;
  for (int i = 2; i < 26; ++i) {
    if (!(mask & (1u << i))) continue;
    const std::u16string root = rootOf(i);
    // By default fixed disks stay hidden, and showAllDisks lifts this filter.
    if (!s.showAllDisks && vxdrives::driveType(root) != vxdrives::DRIVE_REMOVABLE) continue;
    if (!vxdrives::volumeInformation(root, nullptr, nullptr)) {
      // Read directly after the failed call, before another call can overwrite it. A drive without
      // a medium, such as an empty card reader, is an ordinary case and is skipped without a log
      // line.
      const std::uint32_t error = vxwin::lastError();
      if (error != vxdrives::ERROR_NOT_READY)
        vxcLogAt("ERROR", kSource, __LINE__, "Error retrieving information about disk %c:\\, error %u.", char('A' + i),
                 error);
      continue;
    }
    usable |= 1u << i;
  }
  return usable;
}

}  // namespace

void refreshDiskList() {
  wizardState& s = wizard();
  // The drives are not polled on other pages, so there the list and the tabs keep their last
  // state.
  if (currentKind() != 1) return;
  const std::uint32_t mask = usableDriveMask();
  // Without this the list would be rebuilt at each tick and the user's selection would jump back
  // to the first drive.
  if (mask == s.lastDriveMask) return;
  element root = getWizardRoot();
  element text = root ? root.find_first("b#disktext") : element();
  if (!text) {
    vxcLogError(kSource, __LINE__);
    return;
  }
  text.set_text(mask ? u"Выберите диск:" : u"Вставьте диск!");
  text.update(true);
  std::u16string entries;
  for (int i = 2; i < 26; ++i) {
    if (!(mask & (1u << i))) continue;
    const std::u16string drive = rootOf(i);
    std::u16string label;
    // A drive can vanish between building the mask and reading its label; it is then left out of
    // the list and the rest is still shown.
    if (!vxdrives::volumeInformation(drive, &label, nullptr)) {
      vxcLogAt(nullptr, kSource, __LINE__, "Failed to GetVolumeInformation for disk %c:\\,  error: %u", char('A' + i),
               vxwin::lastError());
      continue;
    }
    std::uint64_t total = 0;
    if (!vxdrives::totalBytes(drive, &total)) {
      vxcLogError(kSource, __LINE__);
      // Leaves before lastDriveMask is stored, so the next tick tries the whole refresh again.
      return;
    }
    // The volume's label is the drive's own text: the writer escapes it.
    markupWriter w;
    // The option's id is the bare drive letter, which selectedDiskLetter reads back.
    w.open(u"option").attr(u"id", std::u16string(1, char16_t(u'A' + i))).open(u"div").attr(u"class", u"div_h");
    w.open(u"div").attr(u"class", u"option").text(drive).end();
    w.open(u"div").attr(u"class", u"option").text(label).end();
    w.open(u"div").attr(u"class", u"option").text(diskSizeText(total)).end();
    entries += w.finish();
  }
  element list = root.find_first("widget#disk");
  if (!list) {
    vxcLogError(kSource, __LINE__);
    return;
  }
  list.clear();
  list.set_html(wideToUtf8(entries));
  // Preselects the first drive, so selectedDiskLetter finds a current option even when the user
  // has not clicked one.
  if (element first = list.find_first("option")) first.set_state(STATE_CURRENT | STATE_CHECKED, 0, false);
  list.update(true);
  list.set_state(STATE_FOCUS, 0, true);
  element next = root.find_first("#wizard_next");
  element tabs[5] = {tabOfKind(root, 3), tabOfKind(root, 4), tabOfKind(root, 5), tabOfKind(root, 6),
                     tabOfKind(root, 7)};
  // tabs[3], kind 6, is left out of the test because USB mode does not build it.
  if (!next || !tabs[0] || !tabs[1] || !tabs[2] || !tabs[4]) {
    vxcLogError(kSource, __LINE__);
    return;
  }
  // Stored after the elements have been found, so a failed lookup above is retried at the next
  // tick.
  s.lastDriveMask = mask;
  const bool any = mask != 0;
  setEnabled(next, any);
  setEnabled(tabs[0], any);
  setEnabled(tabs[1], any);
  setEnabled(tabs[4], any);
  if (sdMode()) {
    setEnabled(tabs[3], any);
  } else if (!any) {
    // The files tab needs both a drive and the configuration on the medium; when the last drive
    // goes, it closes whatever the source is.
    setEnabled(tabs[2], false);
  } else if (s.configSource == configOnMedium) {
    setEnabled(tabs[2], true);
  }
}

void fillUsbDiskList() {
  // Only while no wizard runs: the wizard's own timer reads the list while it is open.
  if (!wizard().wizardWindow) vxdrives::logicalDrives();
}

bool selectedDiskLetter(element root) {
  element list = root ? root.find_first("widget#disk") : element();
  if (!list) {
    vxcLogError(kSource, __LINE__);
    return false;
  }
  list.set_state(STATE_FOCUS, 0, true);
  element option = list.find_first(":current");
  // No current option is the normal state of an empty list, so this returns false without a log
  // line, unlike a missing list or a bad id.
  if (!option) return false;
  const char16_t* id = option.get_attribute("id");
  // The ids come from refreshDiskList, which starts at C:. The range test keeps another character
  // from becoming a target drive.
  if (!id || id[0] < u'C' || id[0] > u'Z') {
    vxcLogError(kSource, __LINE__);
    return false;
  }
  setTargetDrive(id[0]);
  return true;
}

// Builds the folder path from the TFTP root and the text of the selected option, with a closing
// backslash. The path is written before the check, so use it on a true result alone.
bool selectedVersionName(element root, std::u16string& path) {
  element list = root ? root.find_first("widget#version_select") : element();
  element option = list ? list.find_first("option:current") : element();
  if (!option) {
    vxcLogError(kSource, __LINE__);
    return false;
  }
  path = fileio::folder(fileio::tftpdroot) + option.text() + u"\\";
  return fileExists2(path.c_str());
}

// ---------------------------------------------------------------- the writers' confirmation

std::u16string targetDiskConfirmationText(const vxdrives::Volume& v, const std::u16string& root) {
  std::u16string what = root + u" (" + vxutf::fromUtf8(v.disk);
  if (!v.model.empty()) what += u", " + vxutf::fromUtf8(v.model);
  what += u", " + diskSizeText(v.size) + u")";
  return u"При установке Varnex ВСЕ данные на диске " + what + u" будут удалены. Продолжить?";
}

// The last gate before the medium is erased: it checks the page again, compares the medium with
// the one accepted before, and then asks the user.
bool confirmTargetDisk() {
  wizardState& s = wizard();
  // Has to be a copy taken first, because diskPageAccepts overwrites targetVolume with what it
  // finds now.
  const vxdrives::Volume accepted = s.targetVolume;
  // The list may show another disk than the one the page last accepted (going Back is never checked, and the
  // last page can be reached from the first by its tab): the page is checked again on what it shows now,
  // and that choice is the one confirmed and written.
  element root = getWizardRoot();
  if (!root || !diskPageAccepts(root)) return false;
  // The same letter on another medium: the disk was swapped after the user chose it.
  if (accepted.letter == s.targetVolume.letter && !(accepted.id == s.targetVolume.id)) {
    vxwin::messageBox(s.wizardWindow,
                      u"Выбранный диск изменился после проверки. Проверьте выбор диска на странице \"Диск\".",
                      u"WARNING!", vxwin::MB_OK | vxwin::MB_ICONERROR);
    return false;
  }
  // The text is built from the values just refreshed, so the question names the disk that will be
  // written. An answer other than Yes refuses.
  return vxwin::messageBox(s.wizardWindow, targetDiskConfirmationText(s.targetVolume, s.targetRoot), u"WARNING!",
                           vxwin::MB_YESNO | vxwin::MB_ICONSTOP) == vxwin::IDYES;
}
