/*
 * Keeps one clipboard for the process, as a map from format to bytes behind a single mutex. A
 * thread opens it, empties or sets data, then closes it; the closing call reports the new text to
 * the observers if anything was changed. Reads take only the mutex and ignore who has it open.
 */
#include "platform/win/clipboard.h"

#include "platform/win/msgcore.h"
#include "platform/win/uiobserver.h"

#include <cstring>
#include <map>
#include <mutex>

namespace vxwin {

namespace {

struct Clipboard {
  std::mutex mutex;
  uint32_t openedBy = 0;  // thread that holds it open, 0 when closed
  // Set by emptying or setting data, cleared on close, so opening and closing alone notifies
  // nobody.
  bool changed = false;
  std::map<UINT, std::string> data;
};

Clipboard& board() {
  // Never deleted, so it stays usable while other static objects are destroyed at exit.
  static Clipboard* c = new Clipboard;
  return *c;
}

std::u16string latin1OrUtf8(const std::string& s) {
  // CF_TEXT from this program is UTF-8 (or plain ASCII, which reads the same).
  std::u16string out;
  for (size_t i = 0; i < s.size();) {
    auto b = static_cast<unsigned char>(s[i]);
    uint32_t cp = b;
    size_t len = 1;
    if (b >= 0xC0 && b < 0xE0 && i + 1 < s.size()) {
      // Bytes C3 A9 give (0x03 << 6) | 0x29 = 0xE9.
      cp = ((b & 0x1F) << 6) | (s[i + 1] & 0x3F);
      len = 2;
    } else if (b >= 0xE0 && b < 0xF0 && i + 2 < s.size()) {
      cp = ((b & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F);
      len = 3;
    } else if (b >= 0x80) {
      // Four-byte sequences end up here too, one replacement character per byte, so cp always fits
      // in a char16_t.
      cp = 0xFFFD;
    }
    out.push_back(static_cast<char16_t>(cp));
    i += len;
  }
  return out;
}

std::u16string textLocked(const Clipboard& c) {
  if (auto it = c.data.find(CF_UNICODETEXT); it != c.data.end()) {
    std::u16string s(it->second.size() / 2, u'\0');
    std::memcpy(s.data(), it->second.data(), s.size() * 2);
    return s;
  }
  if (auto it = c.data.find(CF_TEXT); it != c.data.end()) return latin1OrUtf8(it->second);
  return {};
}

}  // namespace

bool openClipboard(HWND owner) {
  auto& c = board();
  std::lock_guard lk(c.mutex);
  // The thread that already holds it may open it again; there is no count, so one close releases
  // it.
  if (c.openedBy && c.openedBy != currentThreadId()) {
    setLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  c.openedBy = currentThreadId();
  return true;
}

bool emptyClipboard() {
  auto& c = board();
  std::lock_guard lk(c.mutex);
  if (c.openedBy != currentThreadId()) {
    setLastError(ERROR_CLIPBOARD_NOT_OPEN);
    return false;
  }
  c.data.clear();
  c.changed = true;
  return true;
}

bool setClipboardData(UINT format, const void* data, size_t bytes) {
  if (!data && bytes) {
    setLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  std::string value(static_cast<const char*>(data), bytes);
  if (format == CF_TEXT) {
    value = value.substr(0, value.find('\0'));
  } else if (format == CF_UNICODETEXT) {
    // Works in two-byte units, because ASCII text has a zero in every second byte. 41 00 00 00
    // keeps one unit, and an odd last byte is dropped.
    size_t chars = bytes / 2;
    for (size_t i = 0; i < chars; ++i) {
      if (value[2 * i] == 0 && value[2 * i + 1] == 0) {
        chars = i;
        break;
      }
    }
    value.resize(chars * 2);
  }
  auto& c = board();
  std::lock_guard lk(c.mutex);
  if (c.openedBy != currentThreadId()) {
    setLastError(ERROR_CLIPBOARD_NOT_OPEN);
    return false;
  }
  c.data[format] = std::move(value);
  c.changed = true;
  return true;
}

bool closeClipboard() {
  auto& c = board();
  std::u16string text;
  bool changed;
  {
    std::lock_guard lk(c.mutex);
    if (c.openedBy != currentThreadId()) {
      setLastError(ERROR_CLIPBOARD_NOT_OPEN);
      return false;
    }
    c.openedBy = 0;
    changed = c.changed;
    c.changed = false;
    text = textLocked(c);
  }
  // Called after the mutex is released, as an observer that reads the clipboard would otherwise
  // deadlock on it.
  if (changed) detail::forEachObserver([&](UiObserver& o) { o.clipboardChanged(text); });
  return true;
}

std::optional<std::string> clipboardData(UINT format) {
  auto& c = board();
  std::lock_guard lk(c.mutex);
  auto it = c.data.find(format);
  if (it == c.data.end()) return std::nullopt;
  return it->second;
}

std::u16string clipboardText() {
  auto& c = board();
  std::lock_guard lk(c.mutex);
  return textLocked(c);
}

}  // namespace vxwin
