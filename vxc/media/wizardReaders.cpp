// The boot-media wizard's input readers and the bounded copies its writers use.
#include "vxc/media/wizardReaders.h"

#include "common/ipv4Text.h"
#include "common/textNumbers.h"
#include "common/vxcLog.h"
#include "platform/win/files.h"
#include "vxc/media/USBwizard.h"
#include "vxc/page/pageElements.h"

#include <cstring>

namespace {
constexpr const char* kSource = "win32";

bool isBlank(char16_t c) { return c == u' ' || c == u'\t'; }
bool isSeparator(char16_t c) { return c == u';' || c == u','; }
}  // namespace

// An empty field counts as valid input and yields 0. Text that does not parse is logged and leaves
// *out as it was.
bool getInputIP(std::uint32_t* out, const char* selector) {
  char16_t text[64];
  if (!getInputText(text, selector, wizard().wizardWindow)) return false;
  if (!text[0]) {
    if (out) *out = 0;
    return true;
  }
  std::uint32_t address = 0;
  if (!parseIPv4Wide(text, &address, nullptr)) {
    vxcLogError(kSource, __LINE__);
    return false;
  }
  if (out) *out = address;
  return true;
}

// The result is false for 0 as well as for an unread field, but in the first case *out has already
// been set to 0.
bool readHttpPortInput(std::uint32_t* out) {
  char16_t text[64];
  if (!getInputText(text, "input#httpPort", wizard().wizardWindow)) return false;
  const std::int32_t value = wideToInt(text);
  if (out) *out = std::uint32_t(value);
  return value != 0;
}

bool readHttpPrefixInput(char (&out)[64]) {
  char16_t text[64];
  if (!getInputText(text, "input#httpPrefix", wizard().wizardWindow)) return false;
  copyWideToNarrow64(out, text);
  return true;
}

namespace {
// The capacity counts the terminator. A null text still leaves an empty string in out; text that
// does not fit is cut, terminated and reported as false.
template <typename Out, typename In>
bool boundedCopy(Out* out, const In* text, std::size_t capacity, Out (*convert)(In)) {
  if (!out) return false;
  out[0] = 0;
  if (!text) return false;
  std::size_t i = 0;
  // With capacity 35, at most 34 characters are copied, so index i is still free for the
  // terminator.
  for (; text[i] && i + 1 < capacity; ++i) out[i] = convert(text[i]);
  out[i] = 0;
  return text[i] == 0;
}
}  // namespace

bool copyWideToNarrow64(char* out, const char16_t* text) {
  // Only the low byte of each unit is kept: U+0416 becomes 0x16.
  return boundedCopy<char, char16_t>(out, text, 64, [](char16_t c) { return char(c & 0xFF); });
}

bool copy35(char* out, const char* text) {
  return boundedCopy<char, char>(out, text, 35, [](char c) { return c; });
}

bool wcopy10240(char16_t* out, const char16_t* text) {
  return boundedCopy<char16_t, char16_t>(out, text, 10240, [](char16_t c) { return c; });
}

int wideToUtf8Buffer(char* out, const char16_t* text) {
  int n = 0;
  for (const char16_t* p = text; p && *p; ++p) {
    const unsigned c = *p;
    if (c < 0x80) {
      out[n++] = char(c);
    } else if (c < 0x800) {
      out[n++] = char(0xC0 | (c >> 6));
      out[n++] = char(0x80 | (c & 0x3F));
    } else {
      // Three bytes for units from 0x800 up: U+20AC gives E2 82 AC.
      out[n++] = char(0xE0 | (c >> 12));
      out[n++] = char(0x80 | ((c >> 6) & 0x3F));
      out[n++] = char(0x80 | (c & 0x3F));
    }
    // Tested after each whole character, so n is at most 1016 here. With the dots and the
    // terminator, out needs room for 1020 bytes.
    if (n >= 1014) {
      std::memcpy(out + n, "...", 3);
      n += 3;
      break;
    }
  }
  out[n] = 0;
  return n;
}

void wappendChar260(char16_t* path, char16_t c) {
  std::size_t n = 0;
  while (n < 260 && path[n]) ++n;
  // A path of 259 units is full, as index 259 must hold the terminator; the character is then
  // dropped silently.
  if (n >= 259) return;
  path[n] = c;
  path[n + 1] = 0;
}

void wappendNarrowChar260(char16_t* path, char c) {
  // The byte is sign-extended, so 0xE0 is appended as 0xFFE0, while ASCII stays unchanged.
  wappendChar260(path, char16_t(static_cast<std::int16_t>(static_cast<signed char>(c))));
}

const char16_t* findListSeparator(const char16_t* text) {
  for (const char16_t* p = text; p && *p; ++p)
    if (isSeparator(*p)) return p;
  return nullptr;
}

// Successive calls walk the list: "a; b" gives "a", then "b", and the cursor becomes null after
// the last item. On false neither the cursor nor out is changed.
bool nextListItem(const char16_t** cursor, char16_t (&out)[64]) {
  if (!cursor || !*cursor) return false;
  const char16_t* p = *cursor;
  while (*p && (isBlank(*p) || isSeparator(*p))) ++p;
  if (!*p) return false;
  const char16_t* separator = findListSeparator(p);
  const char16_t* end = separator ? separator : p + std::char_traits<char16_t>::length(p);
  while (end > p && (isBlank(end[-1]) || end[-1] == u'\r' || end[-1] == u'\n')) --end;
  const std::size_t length = std::size_t(end - p);
  // An item of line-end characters alone is trimmed to nothing, and one of 64 units leaves no room
  // for the terminator; both end the walk.
  if (length == 0 || length >= 64) return false;
  std::memcpy(out, p, length * sizeof(char16_t));
  out[length] = 0;
  *cursor = separator ? separator + 1 : nullptr;
  return true;
}

void setTargetDrive(char16_t letter) { wizard().targetRoot.assign(1, letter); }

bool fileExists2(const char16_t* path) { return path && vxfs::exists(path); }
