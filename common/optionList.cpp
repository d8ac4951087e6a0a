/*
 * Holds configuration options under case-insensitive names and checks them against a spec. Single
 * edits, loaded lines and copies from other lists all pass through store(), which tests key and
 * value before it replaces or adds anything. scopeMask is a bit set that decides which options of
 * a spec the list accepts, and whether merge() and removeAll() between two lists act at all.
 * validate() sorts the options that do not fit into the three lists of incompatibleOptions.
 */
#include "common/optionList.h"

#include "common/specLoad.h"
#include "common/textCompare.h"
#include "common/vxcLog.h"

#include <cerrno>

namespace {

// The structure lines of the configuration format; they can never be options.
bool isStructureWord(const char* key) {
  return strEqualNoCase(key, "connection") || strEqualNoCase(key, "template") || strEqualNoCase(key, "next");
}

const char16_t emptyText[] = u"";

}  // namespace

// ---- option ----

option::option(const char* k, const char16_t* v) : key(k), value(v) {}

option::option(const option& other) : key(other.key), value(other.value) {}

bool option::setValue(const char16_t* v) {
  // Built aside first, so a failed copy leaves the old value in place.
  stroka<char16_t> copy(v);
  // An empty copy of a non-empty text means that the copy failed. A null or empty v is valid and
  // empties the value.
  if (copy.length == 0 && v && v[0]) return false;
  value = static_cast<stroka<char16_t>&&>(copy);
  return true;
}

// ---- optionList ----

optionList::optionList(std::uint32_t mask) : scopeMask(mask) {}

// The mask must be in place before merge(), which copies nothing unless the two masks share a bit.
optionList::optionList(const optionList& other) : scopeMask(other.scopeMask) { merge(other); }

optionList& optionList::operator=(const optionList& other) {
  assign(other);
  return *this;
}

optionList::~optionList() { clear(); }

std::uint32_t optionList::count() const { return options.countRef; }

option* optionList::at(std::uint32_t index) const { return options.at(index); }

// The pointer refers to the held option itself, so it is good only until that option is removed or
// the list is cleared.
option* optionList::find(const char* key) const {
  if (!key) return nullptr;
  for (option* o : options)
    if (o && strEqualNoCase(o->key.text, key)) return o;
  return nullptr;
}

// Reads held options only, with no default from a spec; out is left as it was when the key is
// missing.
bool optionList::getString(const char* key, stroka<char16_t>& out) const {
  const option* o = find(key);
  if (!o) return false;
  out = o->value;
  return true;
}

// The held value comes first, then the spec's default, then empty text. The pointer may refer to
// the option's own text, so copy it before changing the list.
const char16_t* optionList::get(const char* key, const specRecord* spec) const {
  if (const option* o = find(key)) return o->value.text;
  if (!spec) return emptyText;
  const optionDescriptor* d = specDescriptor(spec, key);
  if (!d) {
    vxcLogError("optionList", 202);
    return emptyText;
  }
  return d->defaultValue ? d->defaultValue : emptyText;
}

bool optionList::isStorableKey(const char* key) {
  if (!key) return false;
  int n = 0;
  for (const char* p = key; *p; ++p, ++n) {
    // Where char is signed, a byte above 0x7F would be negative and pass the range test without
    // this cast.
    unsigned char c = static_cast<unsigned char>(*p);
    // n is the number of characters before this one, so the 64th is refused and names have at most
    // 63.
    if (n >= 63 || c > 0x7F || c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '=' || c == '#') return false;
  }
  return true;
}

bool optionList::isStorableValue(const char16_t* value) {
  for (const char16_t* p = value; p && *p; ++p)
    if (*p == u'\r' || *p == u'\n' || *p == u'#') return false;
  return true;
}

bool optionList::set(const char* key, const char16_t* value, const specRecord* spec) {
  return store(key, value, spec, false);
}

bool optionList::setFromFile(const char* key, const char16_t* value, const specRecord* spec) {
  return store(key, value, spec, true);
}

// Returning false leaves the list as it was. fromFile changes two things: a final backslash is
// accepted, and an option that finds the list full is dropped with a result of true.
bool optionList::store(const char* key, const char16_t* value, const specRecord* spec, bool fromFile) {
  if (!key) {
    vxcLogError("optionList", 26);
    return false;
  }
  if (spec) {
    const optionDescriptor* d = specDescriptor(spec, key);
    if (!d) {
      vxcLogError("optionList", 28);
      return false;
    }
    // One common bit is enough: flags 6 fit mask 2, but not mask 1. An option of another scope is
    // refused without a log line.
    if ((d->flags & scopeMask) == 0) return false;
  }
  if (isStructureWord(key)) return false;
  // The configuration format has no escapes: such a key or value would come back cut, split or joined
  // with the next line, on the console and on the terminals alike.
  if (!isStorableKey(key)) {
    vxcLogAt("ERROR", "optionList", 41, "Option name \"%.64s\" cannot be stored in a configuration file.", key);
    return false;
  }
  // A final "\\" is written closed and reads back, but the editors keep such values out: the versions'
  // checks refuse them, and a person reading the file would take the line for a continued one.
  bool finalBackslash = false;
  if (!fromFile && value && *value) {
    const char16_t* last = value;
    while (last[1]) ++last;
    finalBackslash = *last == u'\\';
  }
  if (!isStorableValue(value) || finalBackslash) {
    vxcLogAt("ERROR", "optionList", 45,
             "Value of option %s holds a line break or \"#\", or ends with \"\\\"; it cannot be stored.", key);
    return false;
  }
  // Looked up before the capacity test, so a full list still takes new values for the options it
  // holds. The name keeps the spelling it was first stored with.
  if (option* o = find(key)) return o->setValue(value);
  if (options.countRef >= capacity) {
    vxcLogAt("ERROR", "optionList", 52, "Option list is full (%u options); %s is not stored.", capacity, key);
    // A file goes on loading without the extra option; an editor is told that it was not stored.
    return fromFile;
  }
  option* o = vxNew<option>(key, value);
  if (!o) {
    vxcLogError("optionList", 57);
    return false;
  }
  // The option constructor cannot report a failed copy, so an empty text made from a non-empty one
  // is taken as failure. An option that was not pushed still belongs to this function and is
  // deleted here.
  if ((o->key.length == 0 && key[0] != 0) || (o->value.length == 0 && value && value[0] != 0) || !options.push(o)) {
    delete o;
    return false;
  }
  return true;
}

// Without a spec neither the name nor the scope is checked, and a full list still gives true, as
// it does for a file.
bool optionList::add(const option& copy) { return setFromFile(copy.key.text, copy.value.text, nullptr); }

bool optionList::remove(const char* key) {
  if (!key) return false;
  // The first match is enough, because store() updates an existing name and never adds it twice.
  for (std::uint32_t i = 0; i < options.countRef; ++i)
    if (strEqualNoCase(options.item[i]->key.text, key)) return options.removeAt(i);
  return false;
}

bool optionList::removeAt(std::uint32_t index) { return options.removeAt(index); }

void optionList::removeAll(const optionList& other) {
  if ((scopeMask & other.scopeMask) == 0) return;
  // Handled apart, because the loop below would remove options from the very list it walks.
  if (&other == this) {
    clear();
    return;
  }
  for (const option* o : other.options) remove(o->key.text);
}

void optionList::merge(const optionList& other) {
  // Incoming values win and other options stay: {a=1, b=2} merged with {b=3, c=4} gives {a=1, b=3,
  // c=4}.
  if ((scopeMask & other.scopeMask) == 0 || &other == this) return;
  // The options are copied as they are held, so a value read from a file stays as it was read.
  for (const option* o : other.options) setFromFile(o->key.text, o->value.text, nullptr);
}

void optionList::assign(const optionList& other) {
  // Without this test a self-assignment would clear its own source.
  if (&other == this) return;
  // Taken over first, so that merge() compares equal masks and its scope test cannot reject the
  // options of a list with a non-zero mask.
  scopeMask = other.scopeMask;
  clear();
  merge(other);
}

void optionList::clear() { options.deleteAll(); }

bool optionList::validate(const specRecord* spec, incompatibleOptions* out) const {
  // With no spec everything fits, and out is not even cleared.
  if (!spec) return true;
  if (out) out->clear();
  bool ok = true;
  for (const option* o : options) {
    int code = checkOptionAgainstSpec(o->key.text, o->value.text, spec, scopeMask);
    if (code == optionFits) continue;
    ok = false;
    // Without out the loop still visits the remaining options, but only the result matters.
    if (!out) continue;
    optionList& target = code == optionUnknown      ? out->unknown
                         : code == optionWrongScope ? out->wrongScope
                                                    : out->refusedValue;
    // add() checks no spec, so even an unknown or wrongly scoped option can be recorded.
    target.add(*o);
  }
  return ok;
}

// The first failed test decides: an option of the wrong scope is reported as such, and its value
// is not looked at.
int checkOptionAgainstSpec(const char* key, const char16_t* value, const specRecord* spec, std::uint32_t mask) {
  if (!spec) return optionFits;
  const optionDescriptor* d = specDescriptor(spec, key);
  if (!d) return optionUnknown;
  if ((d->flags & mask) == 0) return optionWrongScope;
  return specCheckValue(d, value) ? optionFits : optionRefusedValue;
}

// ---- incompatibleOptions ----

incompatibleOptions::incompatibleOptions(std::uint32_t mask) : unknown(mask), wrongScope(mask), refusedValue(mask) {}

incompatibleOptions& incompatibleOptions::operator=(const incompatibleOptions& other) {
  // assign() copies the mask along with the options, so the target's former masks are lost.
  unknown.assign(other.unknown);
  wrongScope.assign(other.wrongScope);
  refusedValue.assign(other.refusedValue);
  return *this;
}

bool incompatibleOptions::isEmpty() const {
  return unknown.count() == 0 && wrongScope.count() == 0 && refusedValue.count() == 0;
}

// Empties the three lists but keeps their masks, so the object can be filled again for the same
// scope.
void incompatibleOptions::clear() {
  unknown.clear();
  wrongScope.clear();
  refusedValue.clear();
}
