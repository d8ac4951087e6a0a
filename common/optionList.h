// Option lists: the named settings of one scope of a configuration (the common part of a configuration
// file, a template, a connection file, the corrections of one connection entry), and the record into
// which a check against a version sorts what the version does not accept.
#pragma once

#include "common/specABI.h"
#include "common/stroka.h"
#include "common/vxvector.h"

#include <cstdint>

// Scope masks of a list; a descriptor's flags must share a bit with the mask of the list it stands in.
inline constexpr std::uint32_t optionScopeConfig = SPEC_SCOPE_CONFIG;          // configurations, templates
inline constexpr std::uint32_t optionScopeConnection = SPEC_SCOPE_CONNECTION;  // connections, entry corrections

// One setting. The key is ASCII as first written; the value UTF-16, possibly empty.
class option {
 public:
  option(const char* key, const char16_t* value);
  option(const option& other);
  option& operator=(const option&) = delete;

  // False when the copy could not be made (the string reports it); the old value is then gone.
  bool setValue(const char16_t* value);

  stroka<char> key;
  stroka<char16_t> value;
};

// What checkOptionAgainstSpec answers.
enum optionCheck : int {
  optionFits = 0,
  optionUnknown = 1,
  optionWrongScope = 2,
  optionRefusedValue = 3,
};

class incompatibleOptions;

class optionList {
 public:
  static constexpr std::uint32_t capacity = 200;

  explicit optionList(std::uint32_t mask = optionScopeConfig);
  optionList(const optionList& other);             // same mask, a copy of every option in order
  optionList& operator=(const optionList& other);  // assign
  virtual ~optionList();

  std::uint32_t mask() const { return scopeMask; }
  std::uint32_t count() const;

  // The option at `index`; an index not below count() is reported and gives null.
  option* at(std::uint32_t index) const;
  // The first option whose key equals `key` (Latin letters without case), or null.
  option* find(const char* key) const;
  // True and the value copied into `out` when the key is present; `out` untouched otherwise.
  bool getString(const char* key, stroka<char16_t>& out) const;
  // The value; else the default of the version's descriptor; else an empty text (a key that the
  // version does not know is reported). Never null; valid until the list changes.
  const char16_t* get(const char* key, const specRecord* spec) const;

  // Stores `value` under `key`. With a spec record the key must be known to the version and allowed in
  // this list's scope (the value itself is not checked here). False for the structure words
  // "connection", "template" and "next", for a key or value the configuration format cannot keep (see
  // isStorableKey, isStorableValue), for a value that ends with "\" (the versions refuse it as well), and
  // for a new key when the list is full — each with a report. An existing key (without case) keeps its
  // place and its key as first written.
  bool set(const char* key, const char16_t* value, const specRecord* spec);
  // What a configuration file gave: taken as the format read it, a final "\" included (the writer closes
  // such a value so that it reads back). A new key beyond the 200th is dropped with the full-list report
  // and the answer is still true, so that the file goes on loading.
  bool setFromFile(const char* key, const char16_t* value, const specRecord* spec);
  bool add(const option& copy);  // the option as it is held, without a spec record

  bool remove(const char* key);             // the first option of that key (without case)
  bool removeAt(std::uint32_t index);       // reported when the index is not below count()
  void removeAll(const optionList& other);  // remove every key of `other`, when the masks share a bit
  void merge(const optionList& other);      // set every option of `other` in order, when the masks share a bit
  void assign(const optionList& other);     // take the mask, clear, merge
  void clear();

  // True when every option fits the version (always true without a spec record). With `out`, its
  // three lists are cleared first and each failing option is copied into exactly one of them.
  bool validate(const specRecord* spec, incompatibleOptions* out) const;

  // What a configuration file can hold and read back unchanged. A key: at most 63 ASCII characters
  // without blanks, "=", "#" or control characters (empty is allowed: the manual editor makes such rows).
  // A value: no CR, LF or "#" anywhere (the writer closes a value that ends with "\" or blanks).
  static bool isStorableKey(const char* key);
  static bool isStorableValue(const char16_t* value);

 private:
  bool store(const char* key, const char16_t* value, const specRecord* spec, bool fromFile);

  vxvector<option, capacity> options;
  std::uint32_t scopeMask;
};

// Code 0 fits, 1 unknown key, 2 wrong scope, 3 value refused by the version's check; 0 without a spec.
int checkOptionAgainstSpec(const char* key, const char16_t* value, const specRecord* spec, std::uint32_t mask);

// Where a version check puts the options it rejects. All three lists take the mask given at construction.
class incompatibleOptions {
 public:
  explicit incompatibleOptions(std::uint32_t mask = optionScopeConfig);
  incompatibleOptions(const incompatibleOptions& other) = default;
  incompatibleOptions& operator=(const incompatibleOptions& other);

  bool isEmpty() const;
  void clear();

  optionList unknown;
  optionList wrongScope;
  optionList refusedValue;
};
