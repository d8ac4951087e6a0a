#include "platform/view/mirror.h"

#include "platform/htmlayout/input.h"
#include "platform/htmlayout/journal.h"
#include "platform/view/mirrorFiles.h"
#include "platform/view/mirrorPatch.h"
#include "platform/view/mirrorReport.h"
#include "platform/win/msgbox.h"
#include "platform/win/msgwin.h"
#include "platform/win/paintdc.h"
#include "platform/win/uiobserver.h"
#include "platform/win/utf.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace vxview {

namespace {

constexpr char16_t mirrorClassName[] = u"VxBrowserMirror";
constexpr uintptr_t flushTimer = 1;
// Looks whether the console has settled, for the pages that asked (the shortest period a timer has).
constexpr uintptr_t settleTimer = 2;
constexpr uint32_t settlePeriodMs = 10;
// Often enough that a change shows within a frame or two of the dispatch that made it.
constexpr uint32_t flushPeriodMs = 15;
// How many times the flush after an input lets other queued work go first.
constexpr int settleTurns = 32;
// How many pages' latest acknowledgements a full state repeats (the open tabs are far fewer).
constexpr size_t maxPagesAcknowledged = 64;
// File dialogs and message boxes share one id space in the page.
constexpr uint64_t fileDialogBase = uint64_t{1} << 40;

using vxutf::toUtf8;

// Elements whose text the engine keeps as a value rather than as child text nodes.
bool holdsValue(std::string_view tag) { return tag == "input" || tag == "textarea" || tag == "plaintext"; }

void writeNode(PatchWriter& w, const htmlayout::node_snapshot& n) {
  if (n.kept) {
    w.keptNode(n.id);
    return;
  }
  if (n.tag.empty()) {
    w.textNode(n.id, n.text);
    return;
  }
  w.beginNode(n.id, n.tag);
  for (const auto& [name, value] : n.attributes) w.nodeAttr(name, value);
  for (const auto& [name, value] : n.styles) w.nodeStyle(name, value);
  if (n.states) w.nodeState(n.states);
  if (holdsValue(n.tag)) w.nodeValue(n.text);
  for (const auto& child : n.children) writeNode(w, child);
  w.endNode();
}

// A long list (a thousand terminals) would make one batch of megabytes that the page builds and lays out in one
// go before it draws anything. With `rest`, the children of a node past the first kFirstChildren are left for
// later batches. A change's later batches append them kPieceChildren at a time, one task after each other, so
// that a click between them is answered soon. A whole state's (a page that loads) come in one batch after the
// frame that draws the first: a frame between its pieces cost more than the longer batch.
constexpr size_t kFirstChildren = 60;
constexpr size_t kPieceChildren = 400;
constexpr size_t kStatePieceChildren = size_t(1) << 24;

struct LaterChildren {
  htmlayout::node_view node;
  size_t from;
};

// The same, read from the page itself (a replaced content is not copied before it is written).
void writeNode(PatchWriter& w, htmlayout::node_view n, std::vector<LaterChildren>* rest = nullptr) {
  if (n.kept()) {
    w.keptNode(n.id());
    return;
  }
  if (n.is_text()) {
    w.textNode(n.id(), n.text());
    return;
  }
  w.beginNode(n.id(), n.tag());
  for (const auto& [name, value] : n.attributes()) w.nodeAttr(name, value);
  for (const auto& [name, value] : n.styles()) w.nodeStyle(name, value);
  if (n.states()) w.nodeState(n.states());
  if (holdsValue(n.tag())) w.nodeValue(n.text());
  const size_t count = n.child_count();
  // A select is left whole: the browser picks its shown option from all of them.
  const bool cut = rest && count > kFirstChildren + kPieceChildren / 4 && n.tag() != "select";
  for (size_t i = 0, shown = cut ? kFirstChildren : count; i < shown; ++i) writeNode(w, n.child(i), rest);
  if (cut) rest->push_back({n, kFirstChildren});
  w.endNode();
}

// The batches that append what `rest` left, each written now from the same page: what changes after comes in
// batches after them. Every batch but the last says that more follows; `last` adds to the last one.
std::vector<std::string> laterBatches(uint64_t& seq, std::vector<LaterChildren>& rest,
                                      const std::function<void(PatchWriter&)>& last, size_t perPiece) {
  std::vector<std::string> batches;
  for (size_t r = 0; r < rest.size(); ++r) {
    const LaterChildren later = rest[r];
    for (size_t from = later.from, count = later.node.child_count(); from < count; from += perPiece) {
      PatchWriter piece(++seq);
      piece.beginAppend(later.node.id());
      for (size_t i = from; i < count && i < from + perPiece; ++i) writeNode(piece, later.node.child(i), &rest);
      piece.endOp();
      if (from + perPiece < count || r + 1 < rest.size()) piece.more();
      else if (last) last(piece);
      batches.push_back(piece.take());
    }
  }
  return batches;
}

void writePatch(PatchWriter& w, HWND hwnd, const htmlayout::patch& p, std::vector<LaterChildren>* rest) {
  using htmlayout::patch_kind;
  switch (p.kind) {
    case patch_kind::children_replaced:
      w.beginChildren(p.node);
      for (const auto& child : p.children) writeNode(w, child);
      for (const auto& child : p.views) writeNode(w, child, rest);
      w.endOp();
      break;
    case patch_kind::inserted:
      if (p.children.empty() && p.views.empty()) break;
      w.beginInsert(p.node, static_cast<int>(p.index));
      if (!p.views.empty()) writeNode(w, p.views[0], rest);
      else writeNode(w, p.children[0]);
      w.endOp();
      break;
    case patch_kind::removed: w.remove(p.node, p.keep); break;
    case patch_kind::dropped: w.drop(p.node); break;
    case patch_kind::attribute: w.attr(p.node, p.name, p.value); break;
    case patch_kind::attribute_removed: w.attrRemoved(p.node, p.name); break;
    case patch_kind::style: w.style(p.node, p.name, p.value); break;
    case patch_kind::state: w.state(p.node, p.states); break;
    case patch_kind::value: w.value(p.node, p.value); break;
    case patch_kind::scroll_into_view: w.scrollTo(p.node); break;
    case patch_kind::selection: w.selection(p.node, p.index, p.states); break;
    case patch_kind::document_loaded:
      if (p.children.empty()) break;
      w.beginPage(vxwin::windowId(hwnd));
      writeNode(w, p.children[0]);
      w.endOp();
      break;
  }
}

int iconOf(vxwin::UINT flags) {
  switch (flags & vxwin::MB_ICONMASK) {
    case vxwin::MB_ICONERROR: return 1;
    case vxwin::MB_ICONQUESTION: return 2;
    case vxwin::MB_ICONWARNING: return 3;
    case vxwin::MB_ICONINFORMATION: return 4;
    default: return 0;
  }
}

const char16_t* buttonLabel(int id) {
  switch (id) {
    case vxwin::IDOK: return u"OK";
    case vxwin::IDCANCEL: return u"Отмена";
    case vxwin::IDABORT: return u"Прервать";
    case vxwin::IDRETRY: return u"Повтор";
    case vxwin::IDIGNORE: return u"Пропустить";
    case vxwin::IDYES: return u"Да";
    case vxwin::IDNO: return u"Нет";
    case vxwin::IDTRYAGAIN: return u"Повторить";
    case vxwin::IDCONTINUE: return u"Продолжить";
    default: return u"?";
  }
}

MessageBoxInfo boxView(const vxwin::MessageBoxInfo& box) {
  MessageBoxInfo view;
  view.box = box.id;
  view.owner = vxwin::windowId(box.owner);
  view.text = box.text;
  view.caption = box.caption;
  for (int id : vxwin::messageBoxButtons(box.flags)) view.buttons.push_back({id, buttonLabel(id)});
  view.icon = iconOf(box.flags);
  view.defaultAnswer = vxwin::messageBoxDefaultAnswer(box.flags);
  view.dismissAnswer = vxwin::messageBoxDismissAnswer(box.flags);
  return view;
}

// Windows-style masks ("*.iso;*.img"), Latin letters compared case-free, as the file dialogs match.
bool maskMatches(std::u16string_view mask, std::u16string_view name) {
  size_t m = 0, n = 0, starM = std::u16string_view::npos, starN = 0;
  auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; };
  while (n < name.size()) {
    if (m < mask.size() && (mask[m] == u'?' || lower(mask[m]) == lower(name[n]))) {
      ++m;
      ++n;
    } else if (m < mask.size() && mask[m] == u'*') {
      starM = m++;
      starN = n;
    } else if (starM != std::u16string_view::npos) {
      m = starM + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == u'*') ++m;
  return m == mask.size();
}

bool anyMaskMatches(std::u16string_view masks, std::u16string_view name) {
  if (masks.empty()) return true;
  size_t start = 0;
  while (start <= masks.size()) {
    size_t end = masks.find(u';', start);
    std::u16string_view one = masks.substr(start,
                                           end == std::u16string_view::npos ? std::u16string_view::npos : end - start);
    while (!one.empty() && one.front() == u' ') one.remove_prefix(1);
    if (!one.empty() && maskMatches(one, name)) return true;
    if (end == std::u16string_view::npos) break;
    start = end + 1;
  }
  return false;
}

// The console's paths may use '\'; the folder shown always uses '/' and ends in one.
std::u16string folderOf(std::u16string path) {
  for (char16_t& c : path)
    if (c == u'\\') c = u'/';
  if (path.empty() || path.front() != u'/') path = u"/" + path;
  if (path.back() != u'/') path += u'/';
  return path;
}

constexpr size_t maxListed = 5000;

std::vector<FileDialogView::Entry> listFolder(const std::u16string& folder, std::u16string_view masks) {
  namespace fs = std::filesystem;
  std::vector<FileDialogView::Entry> out;
  std::error_code ec;
  fs::directory_iterator it(toUtf8(folder), fs::directory_options::skip_permission_denied, ec);
  if (ec) return out;
  for (; it != fs::directory_iterator() && out.size() < maxListed; it.increment(ec)) {
    if (ec) break;
    std::u16string name = utf16FromUtf8(it->path().filename().native());
    if (name.empty() || name.front() == u'.') continue;
    bool isFolder = it->is_directory(ec);
    if (!isFolder && !anyMaskMatches(masks, name)) continue;
    out.push_back({std::move(name), isFolder});
  }
  std::sort(out.begin(), out.end(),
            [](const auto& a, const auto& b) { return a.folder != b.folder ? a.folder : a.name < b.name; });
  return out;
}

// What the page shows of a file dialog: the folder the user is in (the dialog's own at first), through the
// chosen filter.
FileDialogView fileView(const vxwin::FileDialogInfo& dialog, const std::u16string* folder = nullptr,
                        int filterIndex = 0) {
  FileDialogView view;
  view.box = fileDialogBase + dialog.id;
  view.save = dialog.save;
  view.title = dialog.request.title;
  view.folder = folderOf(folder ? *folder : dialog.request.initialFolder);
  view.fileName = dialog.request.fileName;
  for (const auto& f : dialog.request.filters) view.filters.push_back(f.description);
  int index = filterIndex ? filterIndex : static_cast<int>(dialog.request.filterIndex);
  if (index < 1 || index > static_cast<int>(dialog.request.filters.size())) index = 1;
  view.filterIndex = index;
  std::u16string masks = dialog.request.filters.empty() ? u"" : dialog.request.filters[index - 1].pattern;
  view.entries = listFolder(view.folder, masks);
  return view;
}

// The platform's cursor ids as CSS cursors; the whole page shows it, as the screen did.
std::string_view cssCursor(uint32_t id) {
  switch (id) {
    case vxwin::IDC_IBEAM: return "text";
    case vxwin::IDC_WAIT: return "wait";
    case vxwin::IDC_CROSS: return "crosshair";
    case vxwin::IDC_SIZEWE: return "ew-resize";
    case vxwin::IDC_SIZENS: return "ns-resize";
    case vxwin::IDC_HAND: return "pointer";
    case vxwin::IDC_APPSTARTING: return "progress";
    default: return "";
  }
}

struct KeyName {
  std::string_view name;
  unsigned vk;
};
constexpr KeyName keyNames[] = {
    {"Backspace", vxwin::VK_BACK}, {"Tab", vxwin::VK_TAB},         {"Enter", vxwin::VK_RETURN},
    {"Shift", vxwin::VK_SHIFT},    {"Control", vxwin::VK_CONTROL}, {"Alt", vxwin::VK_MENU},
    {"Escape", vxwin::VK_ESCAPE},  {" ", vxwin::VK_SPACE},         {"PageUp", vxwin::VK_PRIOR},
    {"PageDown", vxwin::VK_NEXT},  {"End", vxwin::VK_END},         {"Home", vxwin::VK_HOME},
    {"ArrowLeft", vxwin::VK_LEFT}, {"ArrowUp", vxwin::VK_UP},      {"ArrowRight", vxwin::VK_RIGHT},
    {"ArrowDown", vxwin::VK_DOWN}, {"Delete", vxwin::VK_DELETE},   {"Insert", 0x2D},
};

}  // namespace

std::u16string utf16FromUtf8(std::string_view s) { return vxutf::fromUtf8(s); }

unsigned virtualKeyOf(std::string_view key) {
  for (const auto& k : keyNames)
    if (k.name == key) return k.vk;
  if (key.size() >= 2 && key.size() <= 3 && key[0] == 'F') {
    int n = 0;
    for (char c : key.substr(1)) {
      if (c < '0' || c > '9') return 0;
      n = n * 10 + (c - '0');
    }
    return n >= 1 && n <= 24 ? vxwin::VK_F1 + static_cast<unsigned>(n - 1) : 0;
  }
  if (key.size() == 1) {
    char c = key[0];
    if (c >= 'a' && c <= 'z') return static_cast<unsigned>(c - 'a' + 'A');
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return static_cast<unsigned>(c);
  }
  return 0;
}

struct BrowserMirror::Impl : vxwin::UiObserver {
  MirrorServer server;
  HWND hidden = nullptr;
  bool observing = false;

  std::mutex mutex;  // guards what observers hand over from any thread
  bool windowsDirty = false;
  std::map<HWND, uint64_t> knownWindows;  // ids stay readable after a window is gone
  std::vector<uint64_t> goneWindows;
  std::vector<std::function<void(PatchWriter&)>> dialogOps;
  std::map<HWND, vxwin::PaintRecord> paints;
  // What a template dialog shows besides its caption: its static texts, kept while the dialog is there.
  struct DialogLook {
    std::vector<WindowInfo::Text> texts;
    int fontPoints = 0;
  };
  std::map<HWND, DialogLook> templateDialogs;
  std::vector<std::string> urls;
  std::map<uint64_t, std::pair<std::u16string, int>> browsing;  // file dialog -> folder and filter shown
  uint32_t cursor = 0;
  bool cursorDirty = false;
  std::u16string clip;
  bool clipDirty = false;

  uint64_t seq = 0;
  // Per page, the highest event number applied since the last flush (UI thread only). Pages number
  // their events independently, so one page's number says nothing about another's.
  std::map<uint64_t, uint64_t> ackPending;
  // Per page, the highest event number acknowledged so far, for the state a new or resynchronised stream gets.
  std::map<uint64_t, uint64_t> acksSent;
  // Per page, the latest question whether the console has settled, not answered yet (UI thread only).
  std::map<uint64_t, uint64_t> settleQuestions;
  // When the server took the input that the next batch answers (for the page's timing figures).
  std::optional<std::chrono::steady_clock::time_point> inputTaken;
  std::chrono::system_clock::time_point inputTakenAt;  // the same on the wall clock, which the page shares

  // What each top-level window was shown doing, by its id (UI thread only): the first batch of the stretch in which
  // the page has shown it taking input (0: it takes none now), and the last batch that showed it stop or go. An
  // input says the last batch its page had drawn (`saw`): it acts on the window it was made for only when its page
  // had drawn that window taking input as it does now, as X11 and Wayland hold an input to the state its user saw
  // by its time stamp or serial. A window gone is kept a while, for the keys typed ahead of what closed it.
  struct Shown {
    uint64_t takesSince = 0;
    uint64_t stoppedIn = 0;
    bool gone = false;
    std::string caption;  // as last shown, to name a window gone in the log
  };
  std::map<uint64_t, Shown> shown;
  static constexpr size_t maxGoneShown = 64;
  // Per page, the last batch published when the console took each of its latest events (UI thread only): a key
  // typed ahead of one of them goes where that event led only when its window changed after it was taken.
  std::map<uint64_t, std::deque<std::pair<uint64_t, uint64_t>>> publishedWhenTaken;
  static constexpr size_t maxTakenKept = 64;
  // The user's inputs, numbered as they are served, for the lines that tell what closed a window or was dropped.
  struct Served {
    uint64_t id = 0;
    MirrorInput input;
    int64_t takenAt = 0;
  };
  std::deque<Served> served;
  uint64_t servedCount = 0;
  static constexpr size_t maxServedKept = 64;

  static inline std::atomic<Impl*> current{nullptr};
  // Where the lines about the user's inputs go (the console's log); none: nowhere.
  static inline void (*inputLog)(const std::string& line) = nullptr;

  // ---- observer: any thread, never blocks ----
  void windowCreated(const vxwin::WindowInfo& info) override {
    std::lock_guard<std::mutex> lock(mutex);
    knownWindows[info.hwnd] = vxwin::windowId(info.hwnd);
    windowsDirty = true;
  }
  void windowChanged(const vxwin::WindowInfo& info) override {
    std::lock_guard<std::mutex> lock(mutex);
    if (!knownWindows.count(info.hwnd)) knownWindows[info.hwnd] = vxwin::windowId(info.hwnd);
    windowsDirty = true;
  }
  void windowDestroyed(HWND hwnd) override {
    std::lock_guard<std::mutex> lock(mutex);
    auto it = knownWindows.find(hwnd);
    if (it != knownWindows.end()) {
      if (it->second) goneWindows.push_back(it->second);
      knownWindows.erase(it);
    }
    paints.erase(hwnd);
    templateDialogs.erase(hwnd);
    windowsDirty = true;
  }
  void dialogShown(HWND hwnd, const vxwin::DialogTemplate& tmpl) override {
    // Dialog units as the platform converts them (its 8-point dialog font's base units).
    DialogLook look;
    for (const auto& item : tmpl.items)
      look.texts.push_back(
          {item.text, item.x * 6 / 4, item.y * 13 / 8, item.width * 6 / 4, item.height * 13 / 8, item.centred});
    look.fontPoints = tmpl.fontPoints;
    std::lock_guard<std::mutex> lock(mutex);
    templateDialogs[hwnd] = std::move(look);
    windowsDirty = true;
  }
  void messageBoxShown(const vxwin::MessageBoxInfo& box) override {
    MessageBoxInfo view = boxView(box);
    std::lock_guard<std::mutex> lock(mutex);
    dialogOps.push_back([view](PatchWriter& w) { w.boxShown(view); });
  }
  void messageBoxClosed(uint64_t id, int) override {
    std::lock_guard<std::mutex> lock(mutex);
    dialogOps.push_back([id](PatchWriter& w) { w.boxGone(id); });
  }
  void fileDialogShown(const vxwin::FileDialogInfo& dialog) override {
    std::lock_guard<std::mutex> lock(mutex);
    // The folder is read when the batch is written, on the UI thread, not on the caller's.
    dialogOps.push_back([dialog](PatchWriter& w) { w.fileDialog(fileView(dialog)); });
  }
  void fileDialogClosed(uint64_t id, bool) override {
    std::lock_guard<std::mutex> lock(mutex);
    browsing.erase(id);
    dialogOps.push_back([id](PatchWriter& w) { w.boxGone(fileDialogBase + id); });
  }
  void cursorChanged(uint32_t cursorId) override {
    std::lock_guard<std::mutex> lock(mutex);
    cursor = cursorId;
    cursorDirty = true;
  }
  void clipboardChanged(const std::u16string& text) override {
    std::lock_guard<std::mutex> lock(mutex);
    clip = text;
    clipDirty = true;
  }
  void windowPainted(HWND hwnd, const vxwin::PaintRecord& record) override {
    std::lock_guard<std::mutex> lock(mutex);
    paints[hwnd] = record;
  }

  // ---- UI thread ----
  void writeWindows(PatchWriter& w) {
    for (HWND h : vxwin::allWindows()) {
      if (h == hidden) continue;
      vxwin::WindowInfo info;
      if (!vxwin::getWindowInfo(h, &info) || info.parent) continue;
      WindowInfo view;
      view.win = vxwin::windowId(h);
      view.owner = vxwin::windowId(info.owner);
      view.title = info.title;
      view.className = toUtf8(info.className);
      view.x = info.rect.left;
      view.y = info.rect.top;
      view.w = info.rect.width();
      view.h = info.rect.height();
      view.visible = info.visible;
      view.enabled = info.enabled;
      // A window whose owner is disabled while it is shown is what a modal loop looks like.
      view.modal = info.owner && !vxwin::isWindowEnabled(info.owner);
      view.z = info.zOrder;
      {
        std::lock_guard<std::mutex> lock(mutex);
        auto it = templateDialogs.find(h);
        if (it != templateDialogs.end()) {
          view.texts = it->second.texts;
          view.fontPoints = it->second.fontPoints;
        }
      }
      w.windowShown(view);
    }
  }

  static std::vector<PaintRun> paintRuns(const std::vector<vxwin::PaintOp>& ops) {
    std::vector<PaintRun> runs;
    runs.reserve(ops.size());
    for (const auto& op : ops) {
      PaintRun run;
      if (const auto* t = std::get_if<vxwin::TextRun>(&op)) {
        run.kind = PaintRun::text;
        run.x = t->x;
        run.y = t->y;
        run.color = t->textColour;
        run.background = t->backColour;
        run.opaque = true;
        run.chars = t->text;
      } else if (const auto* f = std::get_if<vxwin::FillRun>(&op)) {
        run.kind = PaintRun::fill;
        run.x = f->rect.left;
        run.y = f->rect.top;
        run.w = f->rect.width();
        run.h = f->rect.height();
        run.color = f->colour;
      }
      runs.push_back(std::move(run));
    }
    return runs;
  }

  void writePaint(PatchWriter& w, HWND child, const vxwin::PaintRecord& record) {
    uint32_t element = htmlayout::control_node(child);
    if (!element) return;
    PaintAhead ahead{paintRuns(record.wheelUp),
                     paintRuns(record.wheelDown),
                     {},
                     record.endControl,
                     !record.toEnd.empty() && record.toEnd == record.wheelDown};
    if (!ahead.endIsDown) ahead.end = paintRuns(record.toEnd);
    w.paint(vxwin::windowId(child), element, vxwin::kCharWidth, vxwin::kLineHeight, paintRuns(record.ops), ahead);
  }

  // Once a long list was cut (`rest`), what scrolls to a node or selects in a field waits for the last piece:
  // its node may be one that comes later.
  void writeJournals(PatchWriter& w, std::vector<LaterChildren>& rest,
                     std::vector<std::pair<HWND, htmlayout::patch>>& late) {
    for (HWND h : htmlayout::document_windows()) {
      if (!htmlayout::journal_pending(h)) continue;
      for (auto& p : htmlayout::journal_take_views(h)) {
        const bool pointsAtNode = p.kind == htmlayout::patch_kind::scroll_into_view ||
                                  p.kind == htmlayout::patch_kind::selection;
        if (pointsAtNode && !rest.empty()) late.emplace_back(h, std::move(p));
        else writePatch(w, h, p, &rest);
      }
    }
  }

  // acks: the inputs applied so far are acknowledged with this batch. A batch published in the middle of a
  // handler (a page that asks for its changes to be drawn at once) leaves them for the batch after it, and
  // says that more follows: the browser draws it before it takes the rest of the handler's changes.
  std::vector<std::string> flush(bool acks = true) {
    auto started = std::chrono::steady_clock::now();
    PatchWriter w(++seq);
    bool windows;
    std::vector<uint64_t> gone;
    std::vector<std::function<void(PatchWriter&)>> dialogs;
    std::map<HWND, vxwin::PaintRecord> painted;
    std::vector<std::string> open;
    std::optional<uint32_t> newCursor;
    std::optional<std::u16string> newClip;
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (cursorDirty) newCursor = cursor;
      if (clipDirty) newClip = std::move(clip);
      cursorDirty = clipDirty = false;
      windows = windowsDirty;
      windowsDirty = false;
      gone.swap(goneWindows);
      dialogs.swap(dialogOps);
      painted.swap(paints);
      open.swap(urls);
    }
    const uint64_t batch = seq;
    // A batch that shows a window take input or stop, or busy work's result, goes out even with nothing else in it:
    // the inputs made for a window are held to the batch their page had drawn.
    const bool showsWindows = (windows || !gone.empty()) && shownChanged();
    const bool showsBusyEnd = vxwin::busyWorkUnshown();
    for (uint64_t id : gone) w.windowGone(id);
    if (windows) writeWindows(w);
    std::vector<LaterChildren> rest;
    std::vector<std::pair<HWND, htmlayout::patch>> late;
    writeJournals(w, rest, late);
    for (const auto& [hwnd, record] : painted)
      if (vxwin::isWindow(hwnd)) writePaint(w, hwnd, record);
    for (const auto& op : dialogs) op(w);
    for (const auto& url : open) w.openUrl(url);
    if (newCursor) w.cursor(0, cssCursor(*newCursor));
    if (newClip) w.clipboard(*newClip);
    // Inputs are acknowledged with the batch that completes what they changed: the last piece of a cut list.
    auto lastWords = [&](PatchWriter& last) {
      for (const auto& [h, p] : late) writePatch(last, h, p, nullptr);
      if (acks) {
        for (const auto& [page, n] : ackPending) {
          last.ack(page, n);
          uint64_t& told = acksSent[page];
          if (n > told) told = n;
        }
        ackPending.clear();
        // Page numbers only grow: the smallest belong to pages long gone.
        while (acksSent.size() > maxPagesAcknowledged) acksSent.erase(acksSent.begin());
      }
    };
    if (rest.empty()) lastWords(w);
    if (!rest.empty() || (!acks && !w.empty())) w.more();
    if (w.empty() && !showsWindows && !showsBusyEnd) {
      --seq;
      return {};
    }
    if (showsWindows) noteShown(batch);
    if (showsBusyEnd) vxwin::busyWorkShownIn(batch);
    std::vector<std::string> batches{w.take()};
    // What the engine's side of this batch cost, for the page's own timing figures.
    auto spent = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
    std::string figures = "\"us\":" + std::to_string(spent.count()) + ",";
    if (inputTaken) {
      auto since = std::chrono::steady_clock::now() - *inputTaken;
      const auto at = std::chrono::duration_cast<std::chrono::microseconds>(inputTakenAt.time_since_epoch());
      figures += "\"inUs\":" + std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(since).count()) +
                 ",\"inAt\":" + std::to_string(at.count()) + ",";
      inputTaken.reset();
    }
    batches.front().insert(1, figures);
    // The first batch goes out before the later pieces are written (a thousand rows of a utility page): the page
    // draws it meanwhile. They follow it in their order, as before.
    server.publish(batches.front());
    for (auto& piece : laterBatches(seq, rest, lastWords, kPieceChildren)) {
      server.publish(piece);
      batches.push_back(std::move(piece));
    }
    return batches;
  }

  std::string fullState() { return fullStateBatches(false).front(); }

  void take(const MirrorInput& e) {
    if (e.kind == InputKind::settle) {
      acknowledgeWhenIdle(e.page, e.seq);
      return;
    }
    if (e.page && e.seq) {
      auto& taken = publishedWhenTaken[e.page];
      taken.emplace_back(e.seq, seq);
      if (taken.size() > maxTakenKept) taken.pop_front();
      while (publishedWhenTaken.size() > maxPagesAcknowledged) publishedWhenTaken.erase(publishedWhenTaken.begin());
    }
    apply(e);
    flush();
    flushWhenSettled(settleTurns);
  }

  // ---- what the user saw: each window taking input or not, by the batches that showed it ----
  static bool takesInput(HWND h) {
    vxwin::WindowInfo info;
    return vxwin::getWindowInfo(h, &info) && info.visible && vxwin::acceptsInput(h);
  }
  // The top-level windows there now, each with whether it takes input.
  static std::map<uint64_t, bool> windowsTakingInput() {
    std::map<uint64_t, bool> now;
    for (HWND h : vxwin::allWindows())
      if (!vxwin::getParent(h)) now[vxwin::windowId(h)] = takesInput(h);
    return now;
  }
  // Whether a batch published now would show a window come, go, take input or stop, unlike the last one.
  bool shownChanged() const {
    const std::map<uint64_t, bool> now = windowsTakingInput();
    size_t there = 0;
    for (const auto& [id, s] : shown) {
      if (s.gone) continue;
      ++there;
      auto it = now.find(id);
      if (it == now.end() || it->second != (s.takesSince != 0)) return true;
    }
    return there != now.size();
  }
  void noteShown(uint64_t batch) {
    const std::map<uint64_t, bool> now = windowsTakingInput();
    for (auto& [id, s] : shown) {
      if (s.gone || now.count(id)) continue;
      s = {0, batch, true, std::move(s.caption)};
    }
    for (const auto& [id, takes] : now) {
      Shown& s = shown[id];
      if (takes && !s.takesSince) s.takesSince = batch;
      if (!takes && s.takesSince) s = {0, batch, false, {}};
      if (HWND h = vxwin::windowFromId(id)) s.caption = vxutf::toUtf8(vxwin::getWindowText(h));
    }
    size_t goneKept = 0;
    for (auto it = shown.rbegin(); it != shown.rend(); ++it) goneKept += it->second.gone;
    for (auto it = shown.begin(); goneKept > maxGoneShown && it != shown.end();) {
      if (!it->second.gone) {
        ++it;
        continue;
      }
      it = shown.erase(it);
      --goneKept;
    }
  }
  // The inputs that are the user's acts on a window (not the page's reports of its layout, focus or scroll).
  static bool madeForAWindow(InputKind kind) {
    switch (kind) {
      case InputKind::click:
      case InputKind::dblclick:
      case InputKind::contextmenu:
      case InputKind::keydown:
      case InputKind::input:
      case InputKind::choose:
      case InputKind::dragstart:
      case InputKind::drop:
      case InputKind::close: return true;
      default: return false;
    }
  }
  // Why the window an input was made for is not as its page had drawn it (the last batch drawn, `saw`): it went,
  // it takes no input, or it took none in what that page had drawn. Null when it is as drawn.
  const char* changedSinceDrawn(const MirrorInput& e, HWND hwnd) const {
    auto it = shown.find(e.win);
    if (!hwnd || it == shown.end() || it->second.gone) return "its window is gone";
    if (!it->second.takesSince || !vxwin::acceptsInput(hwnd)) return "its window takes no input";
    if (it->second.takesSince > e.saw) return "its page had not drawn its window taking input";
    return nullptr;
  }
  // A key typed ahead of the answer to an earlier event of its page (`ahead`) goes where that event led: the
  // window it was made for went or stopped taking input after the console took that event (a click that opened a
  // dialog, an Esc that closed one). A key made for a window that something else changed meanwhile is dropped.
  bool typedAhead(const MirrorInput& e, HWND hwnd) const {
    if (!e.saw) return true;  // a page that says nothing of what it drew: as before
    if (!e.ahead || !e.page) return false;
    auto pageTaken = publishedWhenTaken.find(e.page);
    if (pageTaken == publishedWhenTaken.end()) return false;
    std::optional<uint64_t> publishedThen;
    for (const auto& [n, published] : pageTaken->second)
      if (n == e.ahead) publishedThen = published;
    if (!publishedThen) return false;
    auto it = shown.find(e.win);
    // Not yet published, the change came after every batch so far.
    const bool changedSinceLastBatch = hwnd && it != shown.end() && it->second.takesSince && !vxwin::acceptsInput(hwnd);
    const uint64_t changedIn = changedSinceLastBatch ? seq + 1 : it != shown.end() ? it->second.stoppedIn : 0;
    return changedIn > *publishedThen;
  }

  // ---- the lines about the user's inputs ----
  uint64_t noteServed(const MirrorInput& e) {
    served.push_back({++servedCount, e, vxwin::inputClockNow()});
    if (served.size() > maxServedKept) served.pop_front();
    return servedCount;
  }
  std::string windowName(uint64_t win) const {
    HWND h = win ? vxwin::windowFromId(win) : nullptr;
    auto it = shown.find(win);
    std::string name = "window " + std::to_string(win);
    if (h) name += " \"" + vxutf::toUtf8(vxwin::getWindowText(h)) + "\"";
    else if (it != shown.end()) name += " \"" + it->second.caption + "\" (gone)";
    return name;
  }
  std::string describe(uint64_t id) const {
    for (const Served& s : served) {
      if (s.id != id) continue;
      const MirrorInput& e = s.input;
      std::string line = "input " + std::to_string(id) + ": " + std::string(inputKindName(e.kind));
      if (e.kind == InputKind::keydown) line += " " + e.key;
      if (e.id) line += " on element " + std::to_string(e.id);
      line += " (page " + std::to_string(e.page) + ", event " + std::to_string(e.seq) + "), made for ";
      line += e.win ? windowName(e.win) : "no window";
      line += e.at ? " at " + std::to_string(e.at) + " ms" : " at an unsaid time";
      line += e.saw ? " with batch " + std::to_string(e.saw) + " drawn" : " with no batch said drawn";
      if (e.ahead) line += ", typed ahead of event " + std::to_string(e.ahead);
      line += ", taken at " + std::to_string(s.takenAt) + " ms (batch " + std::to_string(seq) + " published then)";
      return line;
    }
    return "input " + std::to_string(id) + " (no longer known)";
  }
  void logInput(const std::string& line) const {
    if (inputLog) inputLog(line);
  }
  static void windowClosedByInput(HWND window, const vxwin::InputStamp& input) {
    Impl* self = current.load();
    if (!self || !input.id) return;
    self->logInput("The " + self->windowName(vxwin::windowId(window)) + " is closed by " + self->describe(input.id) +
                   ".");
  }

  // A page that asks whether the console has settled is answered by the acknowledgement of that question, sent
  // only once nothing waits in the console's queue: what its earlier events set off and left for later (a posted
  // event, the caller of a box going on, a window to paint) has run, and the batch that carries the answer comes
  // after everything that work published. There is no bound on the wait: an answer given while work still waits
  // would say the console had settled when it had not. The questions of every page wait on one timer, which
  // comes only when nothing is sent, posted or to be painted; a task posted again and again to look would itself
  // keep the queue busy and hold the paint back for ever.
  void acknowledgeWhenIdle(uint64_t page, uint64_t n) {
    if (page && n) {
      uint64_t& asked = settleQuestions[page];
      if (n > asked) asked = n;
    }
    vxwin::setTimer(hidden, settleTimer, settlePeriodMs);
  }
  void answerIfIdle() {
    if (vxwin::messagesWaiting()) return;
    vxwin::killTimer(hidden, settleTimer);
    for (const auto& [page, n] : settleQuestions) {
      uint64_t& pending = ackPending[page];
      if (n > pending) pending = n;
    }
    settleQuestions.clear();
    flush();
  }

  // What an input sets off often comes after its own task: the caller of a box goes on once the box's loop
  // has ended, a handler posts an event for later. That goes to the page as soon as nothing else waits in the
  // console's queue, not at the next tick of the flush timer; work that keeps the queue busy (a burst of
  // hellos, say) is sent at the tick as before, or after the last turn. Paint comes after posted work in the
  // queue, so a flush that let it go first would wait its turns out and leave the paint of a window the input made
  // invalid (a log view moved) to the flush timer's next tick: when only paint waits, it is done here and goes out
  // with this flush.
  void flushWhenSettled(int turns) {
    vxwin::postTask(hidden, [this, turns] {
      if (turns > 0 && vxwin::messagesWaiting() && !vxwin::paintWaiting()) {
        flushWhenSettled(turns - 1);
        return;
      }
      flush();
    });
  }

  // pieces: the children of long lists past the first ones come in further batches (see writeNode).
  std::vector<std::string> fullStateBatches(bool pieces) {
    std::vector<LaterChildren> rest;
    std::vector<std::string> batches{fullStateFirst(pieces ? &rest : nullptr)};
    for (auto& piece : laterBatches(seq, rest, nullptr, kStatePieceChildren)) batches.push_back(std::move(piece));
    return batches;
  }

  // The state for the streams that asked for it: its first batch goes out while the later pieces are written
  // (some 10 ms for a thousand terminals' rows).
  void publishFullState() {
    std::vector<LaterChildren> rest;
    server.publishFull(fullStateFirst(&rest));
    if (!rest.empty()) server.publishAfterFull(laterBatches(seq, rest, nullptr, kStatePieceChildren));
  }

  // The full state's first batch; with `rest`, what later batches append is left there.
  std::string fullStateFirst(std::vector<LaterChildren>* rest) {
    // Streams that already hold the state get what is pending first; the new one starts after it. It has
    // none of the elements the others keep aside: they are dropped, and written whole when they come back.
    flush();
    htmlayout::journal_forget_kept();
    PatchWriter w(++seq);
    w.full();
    writeWindows(w);
    for (HWND h : htmlayout::document_windows()) {
      htmlayout::node_view root(nullptr);
      if (!htmlayout::document_view(h, root)) continue;
      w.beginPage(vxwin::windowId(h));
      writeNode(w, root, rest);
      w.endOp();
    }
    for (HWND h : vxwin::allWindows()) {
      if (!vxwin::getParent(h)) continue;
      vxwin::PaintRecord record = vxwin::lastPaint(h);
      if (record.sequence) writePaint(w, h, record);
    }
    for (const auto& box : vxwin::openMessageBoxes()) w.boxShown(boxView(box));
    for (const auto& dialog : vxwin::openFileDialogs()) {
      std::pair<std::u16string, int> shown;
      bool moved = false;
      {
        std::lock_guard<std::mutex> lock(mutex);
        auto it = browsing.find(dialog.id);
        if (it != browsing.end()) {
          shown = it->second;
          moved = true;
        }
      }
      w.fileDialog(moved ? fileView(dialog, &shown.first, shown.second) : fileView(dialog));
    }
    // A stream gets nothing before its state: an acknowledgement published meanwhile (of an event its page sent
    // as soon as it had its number), or dropped with the queue of a stream that fell behind, would never reach
    // the page, which would then wait for it and keep ignoring the console's values for the fields it typed in.
    for (const auto& [page, n] : acksSent) w.ack(page, n);
    if (rest && !rest->empty()) w.more();
    return w.take();
  }

  // The top-level window that holds the keyboard: the topmost shown one that takes input; none while a message
  // box or file dialog is open (the page answers their keys itself).
  static HWND frontWindow() {
    if (!vxwin::openMessageBoxes().empty() || !vxwin::openFileDialogs().empty()) return nullptr;
    HWND best = nullptr;
    int32_t bestZ = 0;
    for (HWND h : vxwin::allWindows()) {
      vxwin::WindowInfo info;
      if (vxwin::getParent(h) || !vxwin::getWindowInfo(h, &info) || !info.visible || !vxwin::acceptsInput(h)) continue;
      if (!best || info.zOrder > bestZ) best = h, bestZ = info.zOrder;
    }
    return best;
  }

  void keyDown(HWND hwnd, const MirrorInput& e, unsigned alt) {
    unsigned vk = virtualKeyOf(e.key);
    if (!vk) return;
    uint32_t node = static_cast<uint32_t>(e.id);
    if (!node) {
      HELEMENT focus = nullptr;
      if (HTMLayoutGetFocusElement(hwnd, &focus) == HLDOM_OK && focus) node = htmlayout::node_id(focus);
      if (!node) {
        HELEMENT root = nullptr;
        if (HTMLayoutGetRootElement(hwnd, &root) == HLDOM_OK && root) node = htmlayout::node_id(root);
      }
    }
    if (node) {
      htmlayout::input::key_down(hwnd, node, vk, alt);
    } else {
      // A window without a page (a template dialog) takes the key as a message.
      vxwin::postMessage(hwnd, vxwin::WM_KEYDOWN, vk, 0);
    }
  }

  // A file dialog's answer: 3 is a move to another folder (the dialog is drawn again there), 1 and 2 close it
  // with a name or without.
  void answerFileDialog(const MirrorInput& e) {
    if (e.box <= fileDialogBase) return;
    uint64_t id = e.box - fileDialogBase;
    if (e.answer == 3) {
      for (const auto& dialog : vxwin::openFileDialogs()) {
        if (dialog.id != id) continue;
        std::u16string folder = folderOf(utf16FromUtf8(e.value));
        std::lock_guard<std::mutex> lock(mutex);
        browsing[id] = {folder, e.index > 0 ? e.index : 0};
        dialogOps.push_back([dialog, folder, filter = e.index > 0 ? e.index : 0](PatchWriter& w) {
          w.fileDialog(fileView(dialog, &folder, filter));
        });
      }
      return;
    }
    if (!vxwin::answerFileDialog(id, e.answer == 1, utf16FromUtf8(e.value)) && e.answer == 1) {
      std::lock_guard<std::mutex> lock(mutex);
      dialogOps.push_back(
          [box = e.box](PatchWriter& w) { w.fileError(box, u"Такого файла или папки нет, или имя слишком длинное."); });
    }
  }

  // A child window drawn in the element scrolls itself, as it would under the mouse.
  static void wheel(HWND hwnd, uint32_t node, int delta) {
    HWND child = nullptr;
    for (HWND c : vxwin::childWindows(hwnd))
      if (htmlayout::control_node(c) == node) child = c;
    if (child) {
      auto units = static_cast<int16_t>(-delta * 120);
      vxwin::sendMessage(child, vxwin::WM_MOUSEWHEEL, static_cast<vxwin::WPARAM>(static_cast<uint16_t>(units)) << 16,
                         0);
    } else {
      htmlayout::input::wheel(hwnd, node, -delta);
    }
  }

  // An event on a window that is there and takes input.
  void applyToWindow(HWND hwnd, const MirrorInput& e) {
    unsigned alt = (e.ctrl ? CONTROL_KEY_PRESSED : 0) | (e.shift ? SHIFT_KEY_PRESSED : 0) |
                   (e.alt ? ALT_KEY_PRESSED : 0);
    uint32_t node = static_cast<uint32_t>(e.id);
    if (!e.up.empty() && !htmlayout::in_page(hwnd, node)) {
      for (uint64_t a : e.up) {
        if (htmlayout::in_page(hwnd, static_cast<uint32_t>(a))) {
          node = static_cast<uint32_t>(a);
          break;
        }
      }
    }
    switch (e.kind) {
      case InputKind::click: htmlayout::input::click(hwnd, node, alt); break;
      case InputKind::dblclick: htmlayout::input::double_click(hwnd, node, alt); break;
      case InputKind::contextmenu: htmlayout::input::context_click(hwnd, node, !e.key.empty()); break;
      case InputKind::keydown: keyDown(hwnd, e, alt); break;
      case InputKind::input:
        htmlayout::input::text_input(hwnd, node, utf16FromUtf8(e.value), utf16FromUtf8(e.field));
        break;
      case InputKind::choose:
        if (e.target) htmlayout::input::choose_option(hwnd, node, static_cast<uint32_t>(e.target));
        break;
      case InputKind::dragstart: htmlayout::input::drag_start(hwnd, node); break;
      case InputKind::drop:
        htmlayout::input::drag_drop(hwnd, node, static_cast<uint32_t>(e.target),
                                    e.index < 0 ? ~0u : static_cast<unsigned>(e.index));
        break;
      case InputKind::geometry:
        for (const ElementRect& r : e.rects)
          htmlayout::input::set_location(hwnd, static_cast<uint32_t>(r.id), HL_RECT{r.x, r.y, r.x + r.w, r.y + r.h});
        break;
      case InputKind::release: htmlayout::input::mouse_up(hwnd, node); break;
      case InputKind::wheel: wheel(hwnd, node, e.delta); break;
      case InputKind::scroll: htmlayout::input::scroll(hwnd, node, SCROLL_POS, e.y); break;
      case InputKind::focus: htmlayout::input::focus(hwnd, node); break;
      case InputKind::move: {
        vxwin::Rect r;
        if (vxwin::getWindowRect(hwnd, &r)) vxwin::moveWindow(hwnd, e.x, e.y, r.width(), r.height());
        break;
      }
      case InputKind::resize: {
        vxwin::Rect r;
        if (vxwin::getWindowRect(hwnd, &r)) vxwin::moveWindow(hwnd, r.left, r.top, e.w, e.h);
        break;
      }
      case InputKind::close: vxwin::postMessage(hwnd, vxwin::WM_CLOSE, 0, 0); break;
      default: break;
    }
  }

  void apply(const MirrorInput& e) {
    // An event from a page without a stream yet has no page to acknowledge it to.
    if (e.page && e.seq) {
      uint64_t& n = ackPending[e.page];
      if (e.seq > n) n = e.seq;
    }
    HWND hwnd = e.win ? vxwin::windowFromId(e.win) : nullptr;
    switch (e.kind) {
      case InputKind::boxAnswer: vxwin::answerMessageBox(e.box, e.answer); return;
      case InputKind::fileAnswer: answerFileDialog(e); return;
      case InputKind::viewport: vxwin::setMonitorRect({0, 0, e.w, e.h}); return;
      default: break;
    }
    // A key pressed on a window that a modal window opened meanwhile went in front of (Esc right after the click
    // that opens a dialog, before the page showed it), or on one that closed meanwhile (Enter right after the Esc
    // that closes a dialog), belongs to the window in front and the element focused there, as typed-ahead keys
    // do on a desktop.
    // A key made while the console was busy is the busy work's, though it arrives after the window it was given to
    // went: it is never handed on to another window (Esc given to a wizard while its writer ran would reach the
    // main window once the wizard was closed).
    // An act on a window is held to what its page had drawn: given to the window it was made for only when that
    // window takes input as the page showed it (changedSinceDrawn), else dropped, but for a key typed ahead.
    const vxwin::InputStamp outer = vxwin::servedInput();
    const bool act = madeForAWindow(e.kind);
    const uint64_t id = act ? noteServed(e) : 0;
    const vxwin::InputTimeScope madeAt(vxwin::InputStamp{e.at, e.saw, id});
    const char* changed = act && e.win && e.saw ? changedSinceDrawn(e, hwnd) : nullptr;
    if (e.kind == InputKind::keydown && e.win && (changed || !hwnd || !vxwin::acceptsInput(hwnd))) {
      if (!typedAhead(e, hwnd)) {
        logInput("Dropped, as " + std::string(changed ? changed : "its window takes no input") + ": " + describe(id) +
                 ".");
        return;
      }
      if (HWND in = frontWindow(); in && in != hwnd && !vxwin::inputMadeWhileBusy()) {
        MirrorInput key = e;
        key.id = 0;
        keyDown(in, key,
                (e.ctrl ? CONTROL_KEY_PRESSED : 0) | (e.shift ? SHIFT_KEY_PRESSED : 0) | (e.alt ? ALT_KEY_PRESSED : 0));
      }
      return;
    }
    // Everything else acts on a window, which must still be there and take input. Text typed into a window
    // that takes none (one behind a modal window) is put back as the console holds it: the page never keeps a
    // value the console did not take.
    // A close box given while its window took no input (behind a box or a dialog, disabled for long work), or
    // before the window took input again, reached the console late: it closes nothing, whichever window it names.
    if (changed || !hwnd || !vxwin::acceptsInput(hwnd) ||
        (e.kind == InputKind::close && vxwin::inputMadeWhileDisabled(hwnd))) {
      if (changed || e.kind == InputKind::close)
        logInput("Dropped, as " + std::string(changed ? changed : "its window took no input when it was made") + ": " +
                 describe(id) + ".");
      // The put-back is the console's own value, not the user's input.
      const vxwin::InputTimeScope notTheInput(outer);
      if (e.kind == InputKind::input)
        htmlayout::input::text_input(hwnd, static_cast<uint32_t>(e.id), utf16FromUtf8(e.value));
      return;
    }
    if (e.kind == InputKind::close) logInput("Given to its window: " + describe(id) + ".");
    applyToWindow(hwnd, e);
  }

  static vxwin::LRESULT hiddenProc(HWND hwnd, vxwin::UINT msg, vxwin::WPARAM wParam, vxwin::LPARAM lParam) {
    if (msg == vxwin::WM_TIMER && wParam == flushTimer) {
      if (Impl* self = current.load()) self->flush();
      return 0;
    }
    if (msg == vxwin::WM_TIMER && wParam == settleTimer) {
      if (Impl* self = current.load()) self->answerIfIdle();
      return 0;
    }
    return 0;
  }
};

BrowserMirror::BrowserMirror() : impl_(std::make_unique<Impl>()) {}

BrowserMirror::~BrowserMirror() { stop(); }

MirrorServer& BrowserMirror::server() { return impl_->server; }

bool BrowserMirror::start(const MirrorServerConfig& config) {
  Impl& d = *impl_;
  if (d.hidden) return true;
  if (!vxwin::isClassRegistered(mirrorClassName)) {
    vxwin::WindowClass wc;
    wc.name = mirrorClassName;
    wc.proc = &Impl::hiddenProc;
    if (!vxwin::registerClass(wc)) {
      mirrorReport(__LINE__, "cannot register the mirror's window class (%u)", vxwin::lastError());
      return false;
    }
  }
  vxwin::CreateParams params;
  params.className = mirrorClassName;
  params.x = 0;
  params.width = 0;
  d.hidden = vxwin::createWindow(params);
  if (!d.hidden) {
    mirrorReport(__LINE__, "cannot create the mirror's window (%u)", vxwin::lastError());
    return false;
  }
  Impl::current = &d;
  vxwin::addObserver(&d);
  d.observing = true;
  {
    std::lock_guard<std::mutex> lock(d.mutex);
    d.windowsDirty = true;
  }
  HWND hidden = d.hidden;
  d.server.setInputSink([&d, hidden](const MirrorInput& e) {
    auto taken = std::chrono::steady_clock::now();
    auto takenAt = std::chrono::system_clock::now();
    return vxwin::postTask(hidden, [&d, e, taken, takenAt] {
      if (!d.inputTaken) {
        d.inputTaken = taken;
        d.inputTakenAt = takenAt;
      }
      d.take(e);
    });
  });
  d.server.setFullStateRequest([&d, hidden] { vxwin::postTask(hidden, [&d] { d.publishFullState(); }); });
  if (!d.server.start(config)) {
    stop();
    return false;
  }
  vxwin::setTimer(d.hidden, flushTimer, flushPeriodMs);
  vxwin::setWindowClosedByInputHook(&Impl::windowClosedByInput);
  htmlayout::set_redraw_now_handler([](HWND) {
    if (Impl* self = Impl::current.load()) self->flush(false);
  });
  return true;
}

void BrowserMirror::stop() {
  Impl& d = *impl_;
  d.server.stop();
  if (d.observing) {
    vxwin::removeObserver(&d);
    d.observing = false;
  }
  if (d.hidden) {
    vxwin::killTimer(d.hidden, flushTimer);
    vxwin::killTimer(d.hidden, settleTimer);
    vxwin::destroyWindow(d.hidden);
    d.hidden = nullptr;
  }
  Impl* self = &d;
  if (Impl::current.compare_exchange_strong(self, nullptr)) {
    htmlayout::set_redraw_now_handler(nullptr);
    vxwin::setWindowClosedByInputHook(nullptr);
  }
}

void BrowserMirror::setInputLog(void (*log)(const std::string& line)) { Impl::inputLog = log; }

std::string BrowserMirror::describeServedInput() {
  const uint64_t id = vxwin::servedInput().id;
  Impl* self = Impl::current.load();
  return self && id ? self->describe(id) : std::string();
}

std::string BrowserMirror::flush() {
  std::vector<std::string> batches = impl_->flush();
  return batches.empty() ? std::string() : std::move(batches.front());
}
std::vector<std::string> BrowserMirror::flushInPieces() { return impl_->flush(); }
std::string BrowserMirror::fullState() { return impl_->fullState(); }
std::vector<std::string> BrowserMirror::fullStateInPieces() { return impl_->fullStateBatches(true); }
void BrowserMirror::apply(const MirrorInput& event) { impl_->apply(event); }
void BrowserMirror::take(const MirrorInput& event) { impl_->take(event); }

bool BrowserMirror::openUrl(std::string_view url) {
  bool web = url.substr(0, 7) == "http://" || url.substr(0, 8) == "https://";
  if (!web) return false;
  Impl* self = Impl::current.load();
  if (!self) return false;
  std::lock_guard<std::mutex> lock(self->mutex);
  self->urls.emplace_back(url);
  return true;
}

bool BrowserMirror::openDocsPage(std::string_view relativePathAndFragment) {
  size_t hash = relativePathAndFragment.find('#');
  std::string_view path = relativePathAndFragment.substr(0, hash);
  std::string_view fragment = hash == std::string_view::npos ? std::string_view{}
                                                             : relativePathAndFragment.substr(hash + 1);
  bool ok = safeRelativePath(path) && servedFileType(path, true) && fragment.size() <= 128;
  for (char c : fragment) {
    ok = ok && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
                c == '-' || c == '~');
  }
  if (!ok) {
    int shown = static_cast<int>(std::min<size_t>(relativePathAndFragment.size(), 200));
    mirrorReport(__LINE__, "not a docs page: %.*s", shown, relativePathAndFragment.data());
    return false;
  }
  Impl* self = Impl::current.load();
  if (!self) return false;
  std::lock_guard<std::mutex> lock(self->mutex);
  self->urls.push_back("/docs/" + std::string(relativePathAndFragment));
  return true;
}

}  // namespace vxview
