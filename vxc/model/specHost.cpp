/*
 * Wraps page engine calls as plain functions and gathers them in one constant table, which
 * specPageHost hands out for version plug-ins. Element handles are cast on the way in and out, and
 * each engine result is reduced to 1 or 0, a length, or a bit set. Null elements are turned away
 * before the engine is called. The functions keep no state between calls.
 */
#include "vxc/model/specHost.h"

#include "common/vxcLog.h"

#include <string>

namespace {

struct firstMatch {
  HELEMENT root;
  HELEMENT found;
};

// Returning true ends the engine's enumeration, so the first match other than the root is kept.
bool takeFirst(HELEMENT he, void* param) {
  auto* m = static_cast<firstMatch*>(param);
  if (he == m->root) return false;  // the element itself is not "under" itself
  m->found = he;
  return true;
}

uint8_t selectFirst(specElement root, const char* selector, specElement* found) {
  if (!root || !selector || !found) return 0;
  firstMatch m{fromSpecElement(root), nullptr};
  if (HTMLayoutSelectElements(m.root, selector, takeFirst, &m) != HLDOM_OK || !m.found) return 0;
  *found = toSpecElement(m.found);
  return 1;
}

// Returns the full length, not the number copied, so a caller can detect truncation and retry with
// length + 1 units. With length 10 and capacity 4, three units and a NUL are written and 10 is
// returned. A null buffer or zero capacity only measures.
uint32_t copyText(const char16_t* text, std::size_t length, char16_t* buffer, uint32_t capacity) {
  if (buffer && capacity) {
    std::size_t n = length < capacity - 1 ? length : capacity - 1;
    for (std::size_t i = 0; i < n; ++i) buffer[i] = text[i];
    buffer[n] = 0;
  }
  return static_cast<uint32_t>(length);
}

void receiveText(const HLCHAR* str, unsigned length, void* param) {
  static_cast<std::u16string*>(param)->assign(str ? str : u"", str ? length : 0);
}

uint32_t getText(specElement e, char16_t* buffer, uint32_t capacity) {
  std::u16string text;
  if (!e || HTMLayoutGetElementInnerText16(fromSpecElement(e), receiveText, &text) != HLDOM_OK) text.clear();
  return copyText(text.data(), text.size(), buffer, capacity);
}

uint8_t setText(specElement e, const char16_t* text) {
  if (!e) return 0;
  std::u16string t = text ? text : u"";
  return HTMLayoutSetElementInnerText16(fromSpecElement(e), t.c_str(), static_cast<unsigned>(t.size())) == HLDOM_OK;
}

// -1 means no such attribute or a failed call; 0 is an attribute that is present but empty.
int32_t getAttribute(specElement e, const char* name, char16_t* buffer, uint32_t capacity) {
  const HLCHAR* value = nullptr;
  if (!e || !name || HTMLayoutGetAttributeByName(fromSpecElement(e), name, &value) != HLDOM_OK || !value) return -1;
  std::u16string v = value;
  return static_cast<int32_t>(copyText(v.data(), v.size(), buffer, capacity));
}

uint8_t setAttribute(specElement e, const char* name, const char16_t* value) {
  if (!e || !name) return 0;
  return HTMLayoutSetAttributeByName(fromSpecElement(e), name, value) == HLDOM_OK;
}

uint8_t setHtml(specElement e, const char* html, uint32_t length) {
  if (!e) return 0;
  return HTMLayoutSetElementHtml(fromSpecElement(e), reinterpret_cast<const uint8_t*>(html ? html : ""),
                                 html ? length : 0, SIH_REPLACE_CONTENT) == HLDOM_OK;
}

uint32_t getState(specElement e) {
  unsigned bits = 0;
  if (!e || HTMLayoutGetElementState(fromSpecElement(e), &bits) != HLDOM_OK) return 0;
  return bits;
}

uint8_t setState(specElement e, uint32_t bitsToSet, uint32_t bitsToClear) {
  if (!e) return 0;
  return HTMLayoutSetElementState(fromSpecElement(e), bitsToSet, bitsToClear, true) == HLDOM_OK;
}

void logLine(const char* text) {
  // A plug-in's line is its own text; it never becomes a format.
  vxcLog("%s", text ? text : "");
}

// Climbs until no parent is reported, so an element without a parent is its own root.
uint8_t rootOf(specElement e, specElement* root) {
  if (!e || !root) return 0;
  HELEMENT he = fromSpecElement(e), parent = nullptr;
  while (HTMLayoutGetParentElement(he, &parent) == HLDOM_OK && parent) he = parent;
  *root = toSpecElement(he);
  return 1;
}

// Filled by position: the entries must stay in the field order of specHostApi.
const specHostApi pageHost = {
    sizeof(specHostApi), 0,       selectFirst, getText,  setText, getAttribute,
    setAttribute,        setHtml, getState,    setState, logLine, rootOf,
};

}  // namespace

const specHostApi* specPageHost() { return &pageHost; }

specEvent specEventFrom(const BEHAVIOR_EVENT_PARAMS& params) {
  specEvent ev{};
  // Clearing both flags gives a plug-in the same code in either phase, handled or not.
  ev.code = params.cmd & ~static_cast<unsigned>(SINKING | HANDLED);
  ev.reason = static_cast<uint32_t>(params.reason);
  ev.target = toSpecElement(params.heTarget);
  ev.source = toSpecElement(params.he);
  return ev;
}
