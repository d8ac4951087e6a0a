/*
 * Turns one posted JSON body into a MirrorInput, or refuses it with a reason. decodeInput checks
 * the size, the syntax and the field names, readKind picks the kind from "type", and readFields
 * asks a Reader for the fields that kind carries; fields common to all kinds follow. The Reader
 * notes a failure and carries on, so its ok flag decides the outcome after the last field, and the
 * caller's event is written only then. inputKindName reads the same name table backwards, and
 * inputDate turns a decoded event's age and claimed time into one date.
 */
#include "platform/view/mirrorInput.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <utility>

namespace vxview {

namespace {

using json = nlohmann::json;

// Read both ways: readKind goes from name to kind, inputKindName from kind to name. A new kind
// needs a row here and a larger array size, as well as a case in readFields. The wire names "box"
// and "file" differ from their enumerators.
constexpr std::array<std::pair<std::string_view, InputKind>, 20> kindNames{{
    {"click", InputKind::click},         {"dblclick", InputKind::dblclick}, {"contextmenu", InputKind::contextmenu},
    {"keydown", InputKind::keydown},     {"input", InputKind::input},       {"choose", InputKind::choose},
    {"dragstart", InputKind::dragstart}, {"drop", InputKind::drop},         {"wheel", InputKind::wheel},
    {"scroll", InputKind::scroll},       {"focus", InputKind::focus},       {"move", InputKind::move},
    {"resize", InputKind::resize},       {"close", InputKind::close},       {"box", InputKind::boxAnswer},
    {"file", InputKind::fileAnswer},     {"viewport", InputKind::viewport}, {"geometry", InputKind::geometry},
    {"release", InputKind::release},     {"settle", InputKind::settle},
}};

// Engine ids travel as JSON numbers; keep them inside what a browser's double holds exactly.
constexpr uint64_t maxId = (uint64_t{1} << 53) - 1;
// The default bound of number() either way from zero. It lies far inside an int, so narrowing a
// checked value loses nothing.
constexpr int maxCoord = 1000000;

// Reads typed fields out of one JSON object. An absent optional field leaves the output at its
// default, which is how later code tells that it was not said. The object is held by reference and
// has to outlive the reader.
struct Reader {
  const json& object;
  std::string* why;
  bool ok = true;

  // Only the first failure is written to `why`; later ones often follow from it. Reading goes on
  // afterwards, so callers have to look at ok in the end.
  bool fail(std::string text) {
    if (ok && why) *why = std::move(text);
    ok = false;
    return false;
  }

  const json* find(const char* name) {
    auto it = object.find(name);
    return it == object.end() ? nullptr : &*it;
  }

  // Zero is refused even when sent, because a 0 in the event stands for an absent id. Negative
  // numbers and numbers written with a fraction, such as 5.0, are not unsigned integers to the
  // parser and are refused too.
  void id(const char* name, uint64_t& out, bool required) {
    const json* v = find(name);
    if (!v) {
      if (required) fail(std::string("missing ") + name);
      return;
    }
    // The type test has to come first: get on a string or an object would throw.
    if (!v->is_number_unsigned() || v->get<uint64_t>() == 0 || v->get<uint64_t>() > maxId) {
      fail(std::string("bad ") + name);
      return;
    }
    out = v->get<uint64_t>();
  }

  // A whole number in low..high: optional unless `required`; anything else refuses the event.
  template <class Number>
  void number(const char* name, Number& out, bool required, int64_t low = -maxCoord, int64_t high = maxCoord) {
    const json* v = find(name);
    if (!v) {
      if (required) fail(std::string("missing ") + name);
      return;
    }
    if (!v->is_number_integer()) {
      fail(std::string("bad ") + name);
      return;
    }
    // One past what int64_t holds would read back as a negative number.
    const bool huge = v->is_number_unsigned() && v->get<uint64_t>() > uint64_t(std::numeric_limits<int64_t>::max());
    // A huge value is never converted; the 0 only fills the variable, and the test below refuses
    // the event by the flag.
    const int64_t n = huge ? 0 : v->get<int64_t>();
    if (huge || n < low || n > high) {
      fail(std::string(name) + " out of range");
      return;
    }
    out = static_cast<Number>(n);
  }

  // [id, ...], at most `limit` ids, each a node id: optional; whole and in range, or the event is refused.
  void ids(const char* name, std::vector<uint64_t>& out, size_t limit) {
    const json* v = find(name);
    if (!v) return;
    // Unlike rects(), an empty array is accepted here and leaves the list empty.
    if (!v->is_array() || v->size() > limit) {
      fail(std::string("bad ") + name);
      return;
    }
    for (const json& entry : *v) {
      if (!entry.is_number_unsigned() || entry.get<uint64_t>() == 0 || entry.get<uint64_t>() > maxId) {
        fail(std::string("bad ") + name);
        return;
      }
      // Ids already added stay in the list when a later one fails. That does no harm, since
      // decodeInput then drops the whole event.
      out.push_back(entry.get<uint64_t>());
    }
  }

  // [[id, x, y, w, h], ...]: every entry whole and in range, or the event is refused.
  void rects(const char* name, std::vector<ElementRect>& out) {
    const json* v = find(name);
    if (!v || !v->is_array() || v->empty()) {
      fail(std::string(v ? "bad " : "missing ") + name);
      return;
    }
    if (v->size() > maxGeometryRects) {
      fail(std::string(name) + " too many");
      return;
    }
    for (const json& entry : *v) {
      if (!entry.is_array() || entry.size() != 5 || !entry[0].is_number_unsigned()) {
        fail(std::string("bad ") + name);
        return;
      }
      ElementRect r;
      r.id = entry[0].get<uint64_t>();
      if (r.id == 0 || r.id > maxId) {
        fail(std::string("bad ") + name);
        return;
      }
      int* fields[4] = {&r.x, &r.y, &r.w, &r.h};
      for (int i = 0; i < 4; ++i) {
        const json& n = entry[i + 1];
        // Positions may be negative, sizes may not: [7, -20, 0, 300, 18] is taken, while [7, 0, 0,
        // -1, 18] is out of range.
        const int64_t low = i < 2 ? -maxCoord : 0;
        if (!n.is_number_integer() || n.get<int64_t>() < low || n.get<int64_t>() > maxCoord) {
          fail(std::string(name) + " out of range");
          return;
        }
        *fields[i] = static_cast<int>(n.get<int64_t>());
      }
      out.push_back(r);
    }
  }

  void flag(const char* name, bool& out) {
    const json* v = find(name);
    if (!v) return;
    if (!v->is_boolean()) {
      fail(std::string("bad ") + name);
      return;
    }
    out = v->get<bool>();
  }

  // The limit counts bytes of UTF-8, not characters: 8192 bytes hold 4096 Cyrillic letters. An
  // empty string passes, so a caller that needs content checks for it.
  void text(const char* name, std::string& out, bool required, size_t limit) {
    const json* v = find(name);
    if (!v) {
      if (required) fail(std::string("missing ") + name);
      return;
    }
    if (!v->is_string()) {
      fail(std::string("bad ") + name);
      return;
    }
    const std::string& s = v->get_ref<const std::string&>();
    if (s.size() > limit) {
      fail(std::string(name) + " too long");
      return;
    }
    // The engine keeps NUL-terminated wide strings; a NUL would cut the value silently.
    if (s.find('\0') != std::string::npos) {
      fail(std::string(name) + " holds NUL");
      return;
    }
    out = s;
  }
};

// Every name any kind may send has to be listed, or decodeInput refuses the event. A listed field
// that the event's kind does not use passes and is not read.
bool knownField(std::string_view name) {
  static constexpr std::string_view fields[] = {
      "type",  "win", "id",  "target", "box", "x",    "y",     "w",     "h",   "delta", "index", "answer", "ctrl",
      "shift", "alt", "key", "value",  "n",   "page", "rects", "field", "age", "up",    "at",    "saw",    "ahead"};
  for (std::string_view f : fields)
    if (f == name) return true;
  return false;
}

// The event's kind from its "type"; the reason when it has none or one that is not known.
const char* readKind(const json& doc, InputKind& kind) {
  auto type = doc.find("type");
  if (type == doc.end() || !type->is_string()) return "missing type";
  const std::string& typeName = type->get_ref<const std::string&>();
  bool known = false;
  for (const auto& [name, k] : kindNames) {
    if (name == typeName) {
      kind = k;
      known = true;
    }
  }
  return known ? nullptr : "unknown type";
}

// The fields each kind of event carries, required or not, with their ranges.
void readFields(Reader& r, MirrorInput& event) {
  switch (event.kind) {
    case InputKind::click:
    case InputKind::dblclick:
    case InputKind::contextmenu:
      r.id("id", event.id, true);
      r.number("x", event.x, false);
      r.number("y", event.y, false);
      r.ids("up", event.up, maxClickAncestors);
      // contextmenu: the key that asked for the menu, when a key did.
      if (event.kind == InputKind::contextmenu) r.text("key", event.key, false, 32);
      break;
    case InputKind::keydown:
      r.id("id", event.id, false);
      r.text("key", event.key, true, 32);
      if (r.ok && event.key.empty()) r.fail("empty key");
      // The bytes are taken as unsigned so that those of a UTF-8 letter, 0x80 and up, are not
      // negative and mistaken for control characters.
      for (unsigned char c : event.key)
        if (c < 0x20 || c == 0x7f) r.fail("bad key");
      break;
    case InputKind::input:
      r.id("id", event.id, true);
      r.text("value", event.value, true, maxInputValue);
      r.text("field", event.field, false, 256);
      break;
    case InputKind::choose:
      r.id("id", event.id, true);
      r.number("index", event.index, false, 0, maxCoord);
      r.id("target", event.target, false);
      // The option is named by index or by target, and one of them has to be there. The index
      // keeps its default of -1 when absent, so {"id":5,"target":12} passes and {"id":5} does not.
      if (r.ok && event.index < 0 && event.target == 0) r.fail("missing index");
      break;
    case InputKind::dragstart:
    case InputKind::release:
    case InputKind::focus: r.id("id", event.id, true); break;
    case InputKind::drop:
      r.id("id", event.id, true);
      r.id("target", event.target, true);
      r.number("index", event.index, false, -1, maxCoord);
      break;
    case InputKind::geometry:
      r.id("win", event.win, true);
      r.rects("rects", event.rects);
      break;
    case InputKind::wheel:
      r.id("id", event.id, true);
      r.number("delta", event.delta, true, -1000, 1000);
      break;
    case InputKind::scroll:
      r.id("id", event.id, true);
      r.number("y", event.y, true, 0, 100000000);
      break;
    case InputKind::move:
      r.id("win", event.win, true);
      r.number("x", event.x, true);
      r.number("y", event.y, true);
      break;
    case InputKind::resize:
      r.id("win", event.win, true);
      r.number("w", event.w, true, 1, maxCoord);
      r.number("h", event.h, true, 1, maxCoord);
      break;
    case InputKind::close: r.id("win", event.win, true); break;
    case InputKind::boxAnswer:
      r.id("box", event.box, true);
      r.number("answer", event.answer, true, 1, 100);
      break;
    case InputKind::fileAnswer:
      r.id("box", event.box, true);
      r.number("answer", event.answer, true, 1, 3);
      // The answer has to be read before this line, because it decides whether a value is
      // required: a cancel (2) may come without one.
      r.text("value", event.value, event.answer != 2, maxInputValue);
      r.number("index", event.index, false, 1, 1000);
      break;
    case InputKind::viewport:
      r.number("w", event.w, true, 1, 100000);
      r.number("h", event.h, true, 1, 100000);
      break;
    case InputKind::settle: break;
  }
}

}  // namespace

std::string_view inputKindName(InputKind kind) {
  for (const auto& [name, k] : kindNames)
    if (k == kind) return name;
  return "?";
}

// `out` stays untouched on failure, and `why` is written only on failure.
bool decodeInput(std::string_view body, MirrorInput& out, std::string* why) {
  auto fail = [&](const char* text) {
    if (why) *why = text;
    return false;
  };
  if (body.size() > maxInputBody) return fail("body too large");
  // With exceptions turned off, a syntax error comes back as a discarded value rather than a
  // throw.
  json doc = json::parse(body.begin(), body.end(), nullptr, false);
  if (doc.is_discarded()) return fail("not JSON");
  if (!doc.is_object()) return fail("not an object");
  for (const auto& item : doc.items())
    if (!knownField(item.key())) return fail("unknown field");

  MirrorInput event;
  if (const char* bad = readKind(doc, event.kind)) return fail(bad);
  Reader r{doc, why};
  // Optional for every kind here; the kinds that cannot do without a window ask for it again in
  // readFields.
  r.id("win", event.win, false);
  readFields(r, event);
  r.id("n", event.seq, false);
  r.id("page", event.page, false);
  r.number("age", event.age, false, 0, maxInputAge);
  r.number("at", event.saidAt, false, 1, maxInputClock);
  r.id("saw", event.saw, false);
  r.id("ahead", event.ahead, false);
  r.flag("ctrl", event.ctrl);
  r.flag("shift", event.shift);
  r.flag("alt", event.alt);
  if (!r.ok) return false;
  out = std::move(event);
  return true;
}

int64_t inputDate(const MirrorInput& event, int64_t now) {
  // Clamped to 1 because 0 means that no age was given: an age of 300 at now = 100 gives 1, not
  // -200.
  const int64_t byAge = event.age >= 0 ? std::max<int64_t>(1, now - event.age) : 0;
  const bool reckoned = event.saidAt > 0 && event.saidAt <= now && now - event.saidAt <= maxInputAge;
  if (!reckoned) return byAge;
  // With now = 5000, age = 300 and saidAt = 4600, the age gives 4700 and the result is 4600. A
  // saidAt of 5200 lies after now, so it is ignored and 4700 stands.
  return byAge ? std::min(byAge, event.saidAt) : event.saidAt;
}

}  // namespace vxview
