// Registry stand-in: two hive files in the "Windows Registry Editor Version 5.00" text format.
//
//   HKLM  $VARNEX_REGISTRY/system.reg   (default /etc/varnex/system.reg)
//   HKCU  $VARNEX_REGISTRY/user.reg     (default $HOME/.config/varnex/user.reg)
//
// The API mirrors the calls the console makes on a real registry: open or create a key, query a value into a
// caller buffer, set a value with its type, close the key. Keys and value names compare case-free (Latin
// letters), values keep their type and raw bytes. Every write rewrites the hive file atomically (temporary file
// in the same folder, then rename), so a boot service reading the hive never sees half a file. Both hives and
// their temporary files are their owner's alone (0600) from creation on, and a missing hive folder is made 0700:
// the machine hive holds the installation's secrets. The hive is read
// again for every open, so a change made by another process is seen by the next open.
//
// An administrator may edit a hive by hand, and a rewrite keeps the comment lines (";") written there in place:
// each run of comments stays with what follows it, the key header or value line, and prints again right before
// it; comments after the last line that is neither stay at the end, and comments before the header line stay
// before it. A comment therefore goes when the value or key it stands before is deleted (a key's deletion takes
// the comments of its values and of its sub-keys too), and stays when that value is changed. Blank lines
// between two comments of a run are kept; other blank lines are the writer's own layout. Nothing else of the
// file format changes: a hive without comments prints as it always did.
//
// Nor does a rewrite drop what the hive does not read. A section whose header names another root (a
// "[HKEY_CURRENT_USER\…]" key inside system.reg), the root itself, or a deletion entry "[-…]" is kept line for
// line, its values unread and unchecked, with the comments before its header and between its lines; such
// sections print after the hive's own keys, in the order the file gives them. A value's deletion entry
// ("name"=-) inside one of the hive's keys deletes nothing and stays with that key, after its values, with the
// comments before it. A hex list whose last line ends the file with a "\" ends on that line.
//
// Results are the Windows error numbers the console's callers expect (0 on success).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace reg {

using Key = std::uintptr_t;  // opaque; never 0 and never all-ones for an open key

inline constexpr Key hklm = 0x80000002u;  // the installation's settings
inline constexpr Key hkcu = 0x80000001u;  // the console user's settings
inline constexpr Key invalidKey = 0;

enum ValueType : std::uint32_t {
  none = 0,
  sz = 1,
  expandSz = 2,
  binary = 3,
  dword = 4,
  multiSz = 7,
  qword = 11,
};

enum Access : std::uint32_t { query = 1, write = 2 };

// Windows error numbers used by this layer.
inline constexpr int ok = 0;
inline constexpr int errFileNotFound = 2;  // no such key or value
inline constexpr int errAccessDenied = 5;  // a write through a key opened for query
inline constexpr int errInvalidHandle = 6;
inline constexpr int errInvalidData = 13;  // the hive file could not be parsed
inline constexpr int errWriteFault = 29;   // the hive file could not be written
inline constexpr int errMoreData = 234;    // the value does not fit the caller's buffer

// Opens an existing key. subKey uses "\" between parts; an empty subKey opens the root itself.
int openKey(Key root, std::u16string_view subKey, Access how, Key* out);
int openKey(Key root, std::string_view subKey, Access how, Key* out);  // ASCII/UTF-8 key path

// Opens a key with write access, creating it and any missing parents.
int createKey(Key root, std::u16string_view subKey, Key* out);
int createKey(Key root, std::string_view subKey, Key* out);

// Reads a value. An empty name is the key's default value. *size holds the buffer size on entry and the
// value's size on return; when the buffer is too small (or data is null and *size is smaller than the value)
// the result is errMoreData and nothing is copied. type may be null.
int queryValue(Key k, std::u16string_view name, std::uint32_t* type, void* data, std::uint32_t* size);
int queryValue(Key k, std::string_view name, std::uint32_t* type, void* data, std::uint32_t* size);

int setValue(Key k, std::u16string_view name, std::uint32_t type, const void* data, std::uint32_t size);
int setValue(Key k, std::string_view name, std::uint32_t type, const void* data, std::uint32_t size);

int deleteValue(Key k, std::u16string_view name);
// Deletes a key and everything below it.
int deleteKey(Key root, std::u16string_view subKey);

// Names of the values and of the direct sub-keys of an open key, in the order of the hive file.
int valueNames(Key k, std::vector<std::u16string>& out);
int subKeyNames(Key k, std::vector<std::u16string>& out);

int closeKey(Key k);

// Where the hive of a root lives now (follows VARNEX_REGISTRY at every call).
std::string hivePath(Key root);

// Removes the temporary files that writers of the root's hive left beside it when they ended in the middle of a
// write. The hive's lock is held meanwhile, so no live writer's file is taken; when another process holds it,
// nothing is removed. The number of files removed.
int removeStaleTemporaries(Key root);

// Test hooks.
void failNextClose();        // the next closeKey fails (the handle is released all the same)
std::size_t openKeyCount();  // keys open right now, to prove that callers close what they open

// Parses and prints the hive text; exposed for the fuzz target and the tests.
// `comments` are the lines printed right before a value's line or a key's header, as the file has them: a
// comment, or an empty line for a blank one between two comments.
struct Value {
  std::u16string name;  // empty: the default value "@"
  std::uint32_t type = none;
  std::vector<std::uint8_t> bytes;
  std::vector<std::string> comments;
};
struct HiveKey {
  std::u16string path;  // full path below the root, e.g. u"Software\\Varnex"
  std::vector<Value> values;
  std::vector<std::string> comments;
  std::vector<std::string> kept;  // its value deletion entries, each after the comments before it
};
// A section the hive does not read: its header line and the lines after it, as the file has them, with the
// comments between them; `comments` stand before its header.
struct ForeignSection {
  std::vector<std::string> comments;
  std::vector<std::string> lines;
};
struct Hive {
  std::vector<HiveKey> keys;
  std::vector<ForeignSection> foreign;
  std::vector<std::string> commentsBeforeHeader;
  std::vector<std::string> commentsAtEnd;
};
// Where a hive text stops being readable: its line, counted from 1 (0: the text has no header line), and that
// line as the file has it (for a hex list continued over several lines, its first line).
struct ParseFault {
  std::size_t line = 0;
  std::string text;
};
bool parseHive(std::string_view text, std::u16string_view rootName, Hive& out, ParseFault* fault = nullptr);

// Why the last read of a root's hive failed: the file, and either the system's error number or the line that
// could not be parsed. `failed` is false while the last read worked. The console shows it when it cannot
// start, before it has a log.
struct HiveFault {
  bool failed = false;
  std::string path;
  int error = 0;  // errno of a file that could not be read; 0 for one that could not be parsed
  ParseFault parse;
};
HiveFault lastReadFault(Key root);
std::string printHive(const Hive& h, std::u16string_view rootName);

}  // namespace reg
