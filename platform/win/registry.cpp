/*
 * Serves registry calls from two text hives in the .reg format, one for each root. No hive stays
 * in memory between calls: an operation on keys or values resolves its handle, locks a file beside
 * the hive and parses the whole text; one that changes something then prints the hive anew and
 * replaces the file before the lock goes. A handle is therefore only a root, a path and access
 * bits in a table. Parser and printer form a pair: what the one accepts without interpreting it,
 * such as comments, other roots' sections and deletion entries, the other prints again, so that a
 * rewrite keeps it.
 */
#include "platform/win/registry.h"

#include "platform/win/files.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace reg {

namespace {

// Compared exactly with the trimmed line by parseHive and written by printHive, so a change here
// makes existing hive files unreadable.
constexpr std::string_view kHeader = "Windows Registry Editor Version 5.00";

// Folds ASCII letters only: names that differ in the case of an accented letter are different
// names.
char16_t fold(char16_t c) { return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c; }

bool sameName(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (fold(a[i]) != fold(b[i])) return false;
  return true;
}

// Gives the form in which paths are stored and compared: "\A//B\" becomes "A\B". An empty result
// stands for the root itself.
std::u16string normaliseKeyPath(std::u16string_view p) {
  std::u16string out;
  for (char16_t c : p) {
    if (c == u'/') c = u'\\';  // not a separator in a real registry, but never meant otherwise here
    if (c == u'\\' && (out.empty() || out.back() == u'\\')) continue;
    out += c;
  }
  while (!out.empty() && out.back() == u'\\') out.pop_back();
  return out;
}

std::u16string rootName(Key root) { return root == hklm ? u"HKEY_LOCAL_MACHINE" : u"HKEY_CURRENT_USER"; }

// What a handle stands for. The path is normalised and relative to the root, and nothing ties it
// to a key that exists: after the key is deleted the handle still resolves, queryValue then
// reports errFileNotFound and setValue makes the key again.
struct openKeyInfo {
  Key root;
  std::u16string path;
  Access how;
};

// Guards the handle table, the next handle, the close flag and the map behind readFaults. It is
// held for short table work only, not while a hive file is locked for or read, and may be taken
// while a hive lock is held.
std::mutex gMutex;
std::map<Key, openKeyInfo> gKeys;
Key gNextKey = 0x1000;
// One-shot: used up by the next closeKey that finds its handle in the table.
bool gFailNextClose = false;

// ---- parsing ----

std::string decodeFileText(const std::string& raw) {
  // FF FE marks UTF-16 with the low byte first. storeHive prints UTF-8 without a mark, so such a
  // file changes its encoding at the first write.
  if (raw.size() >= 2 && static_cast<unsigned char>(raw[0]) == 0xFF && static_cast<unsigned char>(raw[1]) == 0xFE) {
    std::u16string w;
    // Stops before a lone last byte, which is dropped.
    for (std::size_t i = 2; i + 1 < raw.size(); i += 2)
      w += char16_t(static_cast<unsigned char>(raw[i]) | (static_cast<unsigned char>(raw[i + 1]) << 8));
    return vxfs::toUtf8(w);
  }
  // The UTF-8 mark has to go, or the first line would not equal kHeader.
  if (raw.size() >= 3 && raw.compare(0, 3, "\xEF\xBB\xBF") == 0) return raw.substr(3);
  return raw;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads a quoted text with \\ and \" escapes; pos is at the opening quote and ends after the closing one.
bool readQuoted(std::string_view line, std::size_t& pos, std::string& out) {
  if (pos >= line.size() || line[pos] != '"') return false;
  ++pos;
  out.clear();
  while (pos < line.size()) {
    char c = line[pos++];
    if (c == '"') return true;
    if (c == '\\') {
      // A backslash with nothing after it leaves the text unclosed, so it is refused like a
      // missing closing quote.
      if (pos >= line.size()) return false;
      c = line[pos++];
      // Before any other character the backslash is kept as text: C:\Temp reads the same as
      // C:\\Temp.
      if (c != '\\' && c != '"') out += '\\';
    }
    out += c;
  }
  return false;
}

// Stored form of a text: UTF-16, low byte first, with a two-byte zero at the end. "A" gives 41 00
// 00 00, and an empty text gives 00 00.
std::vector<std::uint8_t> szBytes(std::u16string_view text) {
  std::vector<std::uint8_t> b;
  for (char16_t c : text) {
    b.push_back(std::uint8_t(c & 0xFF));
    b.push_back(std::uint8_t(c >> 8));
  }
  b.push_back(0);
  b.push_back(0);
  return b;
}

// Turns the part after "=" into a type and raw bytes. On false, v may be half filled and must be
// thrown away, as parseHive does.
bool parseValueData(std::string_view data, Value& v) {
  if (!data.empty() && data[0] == '"') {
    std::size_t pos = 0;
    std::string text;
    if (!readQuoted(data, pos, text)) return false;
    v.type = sz;
    v.bytes = szBytes(vxfs::fromUtf8(text));
    return true;
  }
  if (data.substr(0, 6) == "dword:") {
    std::string_view digits = data.substr(6);
    // Eight digits just fill 32 bits; fewer are accepted, so dword:1f is 31.
    if (digits.empty() || digits.size() > 8) return false;
    std::uint32_t n = 0;
    for (char c : digits) {
      int d = hexDigit(c);
      if (d < 0) return false;
      n = n * 16 + std::uint32_t(d);
    }
    v.type = dword;
    // Low byte first: dword:00000102 is kept as 02 01 00 00.
    v.bytes = {std::uint8_t(n), std::uint8_t(n >> 8), std::uint8_t(n >> 16), std::uint8_t(n >> 24)};
    return true;
  }
  // Index of the ":" before the byte list: 3 for "hex:", 6 for "hex(7):", where the bracket closes
  // at 5.
  std::size_t colon;
  if (data.substr(0, 4) == "hex:") {
    v.type = binary;
    colon = 3;
  } else if (data.substr(0, 4) == "hex(") {
    std::size_t close = data.find(')');
    if (close == std::string_view::npos || close == 4 || close + 1 >= data.size() || data[close + 1] != ':')
      return false;
    std::uint32_t t = 0;
    for (std::size_t i = 4; i < close; ++i) {
      int d = hexDigit(data[i]);
      // The type number is hexadecimal too, and the limit of eight digits keeps it within 32 bits.
      if (d < 0 || i - 4 >= 8) return false;
      t = t * 16 + std::uint32_t(d);
    }
    v.type = t;
    colon = close + 1;
  } else {
    return false;
  }
  v.bytes.clear();
  std::string_view bytes = data.substr(colon + 1);
  std::size_t i = 0;
  while (i < bytes.size()) {
    while (i < bytes.size() && (bytes[i] == ' ' || bytes[i] == '\t')) ++i;
    // Reached by an empty list and after a last comma, both of which are valid: "hex:" gives no
    // bytes and "hex:01,02," gives two.
    if (i >= bytes.size()) break;
    if (i + 1 >= bytes.size()) return false;
    // Each byte needs exactly two digits. "hex:1" is refused above, and "hex:0102" below, because
    // a comma must follow 01.
    int hi = hexDigit(bytes[i]), lo = hexDigit(bytes[i + 1]);
    if (hi < 0 || lo < 0) return false;
    v.bytes.push_back(std::uint8_t(hi * 16 + lo));
    i += 2;
    while (i < bytes.size() && (bytes[i] == ' ' || bytes[i] == '\t')) ++i;
    if (i < bytes.size()) {
      if (bytes[i] != ',') return false;
      ++i;
    }
  }
  return true;
}

// The pointer looks into h.keys, so it must not be kept over a call that adds or erases keys.
HiveKey* findKey(Hive& h, std::u16string_view path) {
  for (HiveKey& k : h.keys)
    if (sameName(k.path, path)) return &k;
  return nullptr;
}

// Adds the key and every missing parent, in the order a hive file lists them.
HiveKey& ensureKey(Hive& h, std::u16string_view path) {
  // For "A\B\C" this looks up or adds "A", then "A\B", then the full path, so a parent stands
  // before its children. A key already there keeps its spelling. The path must not be empty: that
  // would add a nameless key, and callers test for it first.
  std::u16string p = normaliseKeyPath(path);
  std::size_t pos = 0;
  HiveKey* last = nullptr;
  for (;;) {
    std::size_t slash = p.find(u'\\', pos);
    std::u16string part = p.substr(0, slash);
    last = findKey(h, part);
    if (!last) {
      h.keys.push_back(HiveKey{part, {}, {}, {}});
      last = &h.keys.back();
    }
    if (slash == std::u16string::npos) break;
    pos = slash + 1;
  }
  return *last;
}

// An empty name finds the key's default value, which the file writes as "@".
Value* findValue(HiveKey& k, std::u16string_view name) {
  for (Value& v : k.values)
    if (sameName(v.name, name)) return &v;
  return nullptr;
}

}  // namespace

namespace {

// Whether a value line's data is a hex list (which alone may go on over several lines); a quoted name or
// text that happens to hold "=hex" or end in a backslash does not count.
bool continuesHexList(std::string_view line) {
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  std::size_t pos = 0;
  if (!line.empty() && line[0] == '@') {
    pos = 1;
  } else {
    std::string name;
    if (!readQuoted(line, pos, name)) return false;
  }
  if (pos >= line.size() || line[pos] != '=') return false;
  return line.substr(pos + 1, 3) == "hex";
}

}  // namespace

namespace {

// The comments read since the last key header or value line, for the next one (or the end of the file). A
// blank line counts only between two comments: the ones before the run and after it are the writer's layout.
struct pendingComments {
  std::vector<std::string> lines;

  void comment(const std::string& line) { lines.push_back(line); }
  void blank() {
    if (!lines.empty()) lines.emplace_back();
  }
  // Hands over the collected lines and starts afresh. Comment, blank, comment, blank arrives as
  // three lines: the last blank is dropped, because printHive sets its own blank lines and a kept
  // one would add to them at each rewrite.
  void moveTo(std::vector<std::string>& to) {
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    to.insert(to.end(), std::make_move_iterator(lines.begin()), std::make_move_iterator(lines.end()));
    lines.clear();
  }
};

}  // namespace

// Works in two passes: the text is first cut into logical lines, with continued hex lists joined,
// then each line is read according to the section it stands in. On false, out holds only what came
// before the refused line and must not be used.
bool parseHive(std::string_view text, std::u16string_view root, Hive& out, ParseFault* fault) {
  out.keys.clear();
  out.foreign.clear();
  out.commentsBeforeHeader.clear();
  out.commentsAtEnd.clear();
  // Each logical line with the number of the file's line it starts on, and the file's lines it was made of.
  struct logicalLine {
    std::size_t number;
    std::string text;
    std::vector<std::string> raw;
  };
  std::vector<logicalLine> lines;
  {
    std::string cur, raw;
    std::vector<std::string> raws;
    std::size_t number = 1, start = 1;
    // Runs one step past the end and supplies a newline there, so that a last line without one is
    // still taken.
    for (std::size_t i = 0; i <= text.size(); ++i) {
      char c = i < text.size() ? text[i] : '\n';
      // Dropped wherever it stands, so CRLF and LF files read alike.
      if (c == '\r') continue;
      if (c == '\n') {
        ++number;
        raws.push_back(std::move(raw));
        raw.clear();
        // A trailing "\" continues a hex list on the next line.
        if (!cur.empty() && cur.back() == '\\' && continuesHexList(cur)) {
          if (i < text.size()) {
            cur.pop_back();
            continue;
          }
          // The file ends in the middle of the list: it ends there, without the backslashes (and the blank lines
          // they took in) that would continue it over whatever a rewrite prints after it.
          while (raws.back().empty() || raws.back().back() == '\\') {
            // raws cannot run out: its first line holds the name and "=hex", or the list would not
            // have been continued.
            if (raws.back().empty()) raws.pop_back();
            else raws.back().pop_back();
          }
          cur.clear();
          // Repeats the joining with the trimmed lines: the last character goes from each line but
          // the last, as it did when the line was first continued.
          for (std::size_t k = 0; k < raws.size(); ++k) {
            cur += raws[k];
            if (k + 1 < raws.size()) cur.pop_back();
          }
        }
        lines.push_back({start, std::move(cur), std::move(raws)});
        cur.clear();
        raws.clear();
        start = number;
      } else {
        cur += c;
        raw += c;
      }
    }
  }
  std::size_t lineNumber = 0;
  std::string_view lineText;
  // Sees lineNumber and lineText by reference, so it reports the line that is being read when it
  // is called.
  auto refuse = [&] {
    if (fault) {
      fault->line = lineNumber;
      fault->text = std::string(lineText);
    }
    return false;
  };
  bool sawHeader = false;
  // Points into out.keys, as foreign does into out.foreign. A section header clears both before
  // anything is added, so at most one is set and neither outlives a growing list.
  HiveKey* current = nullptr;
  ForeignSection* foreign = nullptr;  // the section being read, when it is one this hive keeps as it is
  pendingComments comments;
  for (auto& [number, line, raw] : lines) {
    lineNumber = number;
    lineText = line;
    std::string_view l = line;
    while (!l.empty() && (l.front() == ' ' || l.front() == '\t')) l.remove_prefix(1);
    while (!l.empty() && (l.back() == ' ' || l.back() == '\t')) l.remove_suffix(1);
    if (l.empty()) {
      comments.blank();
      continue;
    }
    if (l[0] == ';') {
      comments.comment(line);
      continue;
    }
    // Only blank lines and comments may come before the header; anything else means that this is
    // no hive file.
    if (!sawHeader) {
      if (l != kHeader) return refuse();
      sawHeader = true;
      comments.moveTo(out.commentsBeforeHeader);
      continue;
    }
    if (l[0] == '[') {
      if (l.back() != ']') return refuse();
      std::string_view name = l.substr(1, l.size() - 2);
      current = nullptr;
      foreign = nullptr;
      std::u16string full = vxfs::fromUtf8(name);
      // The root's name must be followed by the end or a backslash; otherwise a longer name that
      // begins the same way would be taken for this root.
      if (full.size() >= root.size() && sameName(std::u16string_view(full).substr(0, root.size()), root) &&
          (full.size() == root.size() || full[root.size()] == u'\\')) {
        std::u16string sub = normaliseKeyPath(std::u16string_view(full).substr(root.size()));
        if (!sub.empty()) {
          // A key listed twice becomes one: the values of the second section join those of the
          // first, and so do the comments.
          current = &ensureKey(out, sub);
          comments.moveTo(current->comments);
          continue;
        }
      }
      // Another root's key, the root itself or a deletion entry "[-…]": not this hive's to read, so it is kept
      // line for line.
      out.foreign.push_back(ForeignSection{});
      foreign = &out.foreign.back();
      comments.moveTo(foreign->comments);
      // l still views line, which is separate from raw, so moving raw away does no harm to it.
      foreign->lines = std::move(raw);
      continue;
    }
    // Nothing in such a section is parsed, so a line that would be refused under a key of this
    // hive passes here unread.
    if (foreign) {
      comments.moveTo(foreign->lines);
      foreign->lines.insert(foreign->lines.end(), std::make_move_iterator(raw.begin()),
                            std::make_move_iterator(raw.end()));
      continue;
    }
    // A value line before the first section has no key to belong to.
    if (!current) return refuse();
    Value v;
    std::size_t pos = 0;
    if (l[0] == '@') {
      pos = 1;
    } else {
      std::string name;
      if (!readQuoted(l, pos, name)) return refuse();
      v.name = vxfs::fromUtf8(name);
    }
    // The "=" must follow the name directly; a space between them is refused.
    if (pos >= l.size() || l[pos] != '=') return refuse();
    std::string_view data = l.substr(pos + 1);
    if (data == "-") {
      // A value's deletion entry deletes nothing in a hive, and is kept with its key.
      comments.moveTo(current->kept);
      current->kept.push_back(line);
      continue;
    }
    if (!parseValueData(data, v)) return refuse();
    // A name given twice keeps the comments of both lines.
    Value* old = findValue(*current, v.name);
    if (old) {
      // Saved before the assignment below overwrites the old value. The later line wins with its
      // data and spelling, but keeps the earlier one's place.
      v.comments = std::move(old->comments);
      *old = std::move(v);
    } else {
      current->values.push_back(std::move(v));
      // From here old is the stored value in both cases, so the pending comments reach it either
      // way.
      old = &current->values.back();
    }
    comments.moveTo(old->comments);
  }
  comments.moveTo(out.commentsAtEnd);
  if (sawHeader || text.empty()) return true;
  lineNumber = 0;
  lineText = {};
  return refuse();
}

namespace {

// The reverse of readQuoted: a\b is written as "a\\b".
std::string quote(std::u16string_view text) {
  std::string s = vxfs::toUtf8(text), out = "\"";
  for (char c : s) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out + "\"";
}

// A REG_SZ is printed as text only when that text reads back to the very same bytes.
bool printableSz(const std::vector<std::uint8_t>& b, std::u16string& text) {
  if (b.size() < 2 || b.size() % 2 != 0) return false;
  text.clear();
  // Stops before the last two bytes, which must be the terminating zero and are tested after the
  // loop. In 41 00 00 00 only the first pair is text.
  for (std::size_t i = 0; i + 2 < b.size(); i += 2) {
    char16_t c = char16_t(b[i] | (b[i + 1] << 8));
    // An inner zero would be mistaken for an end, and the parser drops a carriage return and ends
    // the line at a newline.
    if (c == 0 || c == u'\r' || c == u'\n') return false;
    text += c;
  }
  if (b[b.size() - 2] != 0 || b[b.size() - 1] != 0) return false;
  // Text that UTF-8 cannot carry there and back unchanged goes out as a byte list instead.
  return vxfs::fromUtf8(vxfs::toUtf8(text)) == text;
}

}  // namespace

std::string printHive(const Hive& h, std::u16string_view root) {
  std::string out;
  auto print = [&out](const std::vector<std::string>& comments) {
    for (const std::string& c : comments) out += c + "\r\n";
  };
  print(h.commentsBeforeHeader);
  out += kHeader;
  out += "\r\n\r\n";
  for (const HiveKey& k : h.keys) {
    print(k.comments);
    out += "[" + vxfs::toUtf8(root) + "\\" + vxfs::toUtf8(k.path) + "]\r\n";
    for (const Value& v : k.values) {
      print(v.comments);
      std::string line = v.name.empty() ? "@" : quote(v.name);
      line += "=";
      std::u16string text;
      if (v.type == sz && printableSz(v.bytes, text)) {
        line += quote(text);
      } else if (v.type == dword && v.bytes.size() == 4) {
        char buf[16];
        // Puts the bytes together low first: 02 01 00 00 prints as dword:00000102. The top byte is
        // made unsigned before its shift, which would otherwise reach the sign bit of an int.
        std::snprintf(buf, sizeof buf, "dword:%08x",
                      unsigned(v.bytes[0] | (v.bytes[1] << 8) | (v.bytes[2] << 16) | (unsigned(v.bytes[3]) << 24)));
        line += buf;
      } else {
        // Also takes texts that printableSz turns down and dwords that are not four bytes long, so
        // that unusual data comes back byte for byte.
        char buf[24];
        if (v.type == binary) line += "hex:";
        else {
          std::snprintf(buf, sizeof buf, "hex(%x):", unsigned(v.type));
          line += buf;
        }
        for (std::size_t i = 0; i < v.bytes.size(); ++i) {
          std::snprintf(buf, sizeof buf, "%02x", unsigned(v.bytes[i]));
          line += buf;
          if (i + 1 < v.bytes.size()) {
            line += ",";
            // Breaks only after a comma with more bytes to come, so the list's last line has no
            // backslash. A continuation line holds 25 bytes: 2 spaces and 25 times 3 characters
            // make 77. The parser skips the spaces.
            if (line.size() > 76) {
              out += line + "\\\r\n";
              line = "  ";
            }
          }
        }
      }
      out += line + "\r\n";
    }
    // Deletion entries come after the key's values, wherever they stood among them in the file.
    print(k.kept);
    out += "\r\n";
  }
  // Sections kept as they were move behind all keys of this hive, in their own order.
  for (const ForeignSection& f : h.foreign) {
    print(f.comments);
    print(f.lines);
    out += "\r\n";
  }
  print(h.commentsAtEnd);
  return out;
}

// The environment is read at each call. With VARNEX_REGISTRY set to /tmp/r the machine's hive is
// /tmp/r/system.reg and the user's /tmp/r/user.reg; an empty variable counts as unset.
std::string hivePath(Key root) {
  const char* dir = std::getenv("VARNEX_REGISTRY");
  std::string name = root == hklm ? "system.reg" : "user.reg";
  if (dir && *dir) {
    std::string d = dir;
    if (d.back() != '/') d += '/';
    return d + name;
  }
  if (root == hklm) return "/etc/varnex/system.reg";
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : "/root") + "/.config/varnex/user.reg";
}

namespace {

// A lock file beside the hive serialises read-modify-write cycles of every process; the hive itself is
// replaced by rename, so it cannot carry the lock.
struct hiveLock {
  int fd = -1;
  explicit hiveLock(const std::string& hivePathName, bool exclusive) {
    fd = ::open((hivePathName + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    // Waits until the lock is granted. The lock belongs to this one opening of the file, so it
    // also holds between threads of this process, and a thread that began a write session inside
    // another on the same hive would wait for itself.
    if (fd >= 0) ::flock(fd, exclusive ? LOCK_EX : LOCK_SH);
  }
  ~hiveLock() {
    if (fd >= 0) ::close(fd);
  }
};

// The caller must hold gMutex while it uses the map.
std::map<Key, HiveFault>& readFaults() {
  static std::map<Key, HiveFault> faults;
  return faults;
}

void noteReadFault(Key root, HiveFault fault) {
  std::lock_guard<std::mutex> lock(gMutex);
  readFaults()[root] = std::move(fault);
}

// Each outcome replaces the root's last fault, so a good read clears an earlier one. A missing
// file is an empty hive and no error. Any other failure must be returned: it stops a write
// operation before it stores, which would replace the unreadable file with a nearly empty one.
int loadHive(Key root, Hive& h) {
  h.keys.clear();
  std::string raw;
  HiveFault fault;
  fault.path = hivePath(root);
  if (!vxfs::readFile(vxfs::consolePath(fault.path), raw)) {
    if (errno == ENOENT) {
      noteReadFault(root, HiveFault());
      return ok;
    }
    fault.failed = true;
    fault.error = errno;
    noteReadFault(root, std::move(fault));
    return errInvalidData;
  }
  if (!parseHive(decodeFileText(raw), rootName(root), h, &fault.parse)) {
    fault.failed = true;
    noteReadFault(root, std::move(fault));
    return errInvalidData;
  }
  noteReadFault(root, HiveFault());
  return ok;
}

// Call it with the exclusive lock held since the hive was loaded, or another process's change made
// in between is lost.
int storeHive(Key root, const Hive& h) {
  std::string path = hivePath(root);
  auto slash = path.rfind('/');
  if (slash != std::string::npos && slash > 0) vxfs::makeFolders(vxfs::consolePath(path.substr(0, slash)), 0700);
  std::string text = printHive(h, rootName(root));
  // Both hives are private, from the creation of each new copy on: the user's settings, and the machine's,
  // which hold the installation's secrets (the key files' pass phrase, salt and digest byte).
  if (!vxfs::writeFileAtomic(vxfs::consolePath(path), text.data(), text.size(), true)) return errWriteFault;
  return ok;
}

bool isRoot(Key k) { return k == hklm || k == hkcu; }

// Resolves a key handle (a root or an open key) into its root and path.
bool resolve(Key k, Key& root, std::u16string& path, Access& how) {
  // Roots have no table entry, need no opening and may be both read and written.
  if (isRoot(k)) {
    root = k;
    path.clear();
    how = Access(query | write);
    return true;
  }
  // The entry is copied out under the mutex, so a closeKey in another thread cannot disturb the
  // operation that follows.
  std::lock_guard<std::mutex> lock(gMutex);
  auto it = gKeys.find(k);
  if (it == gKeys.end()) return false;
  root = it->second.root;
  path = it->second.path;
  how = it->second.how;
  return true;
}

// base is already normalised; either side may be empty. "A" with "/B/" gives "A\B".
std::u16string joinPath(const std::u16string& base, std::u16string_view sub) {
  std::u16string s = normaliseKeyPath(sub);
  if (base.empty()) return s;
  if (s.empty()) return base;
  return base + u"\\" + s;
}

Key newHandle(Key root, std::u16string path, Access how) {
  std::lock_guard<std::mutex> lock(gMutex);
  Key k = gNextKey++;
  if (gNextKey >= 0x7FFFFFFF) gNextKey = 0x1000;
  gKeys[k] = openKeyInfo{root, std::move(path), how};
  return k;
}

// One operation on a hive: the handle resolved, the hive locked (shared for reads, exclusive for a
// read-modify-write) and loaded. error is ok when all of that worked.
struct hiveSession {
  Key root = 0;
  std::u16string path;
  Access how = query;
  Hive h;
  int error = ok;

  // The order matters: the handle names the root, the root names the lock file, and the hive is
  // loaded only under the lock. The lock lasts as long as the session, so it covers store() too.
  // Test error before using anything else.
  hiveSession(Key k, std::u16string_view subKey, bool forWrite) {
    std::u16string base;
    if (!resolve(k, root, base, how)) {
      error = errInvalidHandle;
      return;
    }
    path = joinPath(base, subKey);
    lock_ = std::make_unique<hiveLock>(hivePath(root), forWrite);
    error = loadHive(root, h);
  }
  // Null for a root as well, since a root has no entry of its own in the hive.
  HiveKey* target() { return findKey(h, path); }
  // Only for sessions opened with forWrite; the others hold a shared lock.
  int store() { return storeHive(root, h); }

 private:
  std::unique_ptr<hiveLock> lock_;
};

}  // namespace

int openKey(Key parent, std::u16string_view subKey, Access how, Key* out) {
  // Set first, so that a caller finds invalidKey after any failure.
  if (out) *out = invalidKey;
  if (!out) return errInvalidHandle;
  hiveSession s(parent, subKey, false);
  if (s.error) return s.error;
  if (!s.path.empty() && !s.target()) return errFileNotFound;
  *out = newHandle(s.root, std::move(s.path), how);
  return ok;
}

int createKey(Key parent, std::u16string_view subKey, Key* out) {
  if (out) *out = invalidKey;
  if (!out) return errInvalidHandle;
  // Exclusive from the start, so that no other process can add the key between the test and the
  // store. A key that already exists is just opened, and the file is not written.
  hiveSession s(parent, subKey, true);
  if (s.error) return s.error;
  if (!s.path.empty() && !s.target()) {
    ensureKey(s.h, s.path);
    if (int e = s.store()) return e;
  }
  *out = newHandle(s.root, std::move(s.path), Access(query | write));
  return ok;
}

// On entry *size is the room in data, on return the bytes needed. Without size the room counts as
// 0.
int queryValue(Key k, std::u16string_view name, std::uint32_t* type, void* data, std::uint32_t* size) {
  hiveSession s(k, u"", false);
  if (s.error) return s.error;
  HiveKey* hk = s.target();
  Value* v = hk ? findValue(*hk, name) : nullptr;
  if (!v) return errFileNotFound;
  if (type) *type = v->type;
  std::uint32_t have = size ? *size : 0;
  std::uint32_t need = static_cast<std::uint32_t>(v->bytes.size());
  if (size) *size = need;
  if (!data) return ok;  // a size (or existence) query
  // Type and size are already set, so the caller can try again with enough room: a 4-byte value
  // asked for with *size 2 gives errMoreData and *size 4.
  if (need > have) return errMoreData;
  if (need) std::memcpy(data, v->bytes.data(), need);
  return ok;
}

int setValue(Key k, std::u16string_view name, std::uint32_t type, const void* data, std::uint32_t size) {
  hiveSession s(k, u"", true);
  if (s.error) return s.error;
  if (!(s.how & write) || s.path.empty()) return errAccessDenied;  // values live in keys, not in a root
  HiveKey& hk = ensureKey(s.h, s.path);
  Value nv{std::u16string(name), type, {}, {}};
  if (size) nv.bytes.assign(static_cast<const std::uint8_t*>(data), static_cast<const std::uint8_t*>(data) + size);
  if (Value* old = findValue(hk, name)) {
    // The comments above a value in the file stay with it when its data changes.
    nv.comments = std::move(old->comments);
    *old = std::move(nv);
  } else {
    hk.values.push_back(std::move(nv));
  }
  return s.store();
}

int deleteValue(Key k, std::u16string_view name) {
  hiveSession s(k, u"", true);
  if (s.error) return s.error;
  if (!(s.how & write)) return errAccessDenied;
  HiveKey* hk = s.target();
  if (!hk) return errFileNotFound;
  auto gone = std::erase_if(hk->values, [&](const Value& v) { return sameName(v.name, name); });
  // The file is rewritten only when something was removed.
  return gone ? s.store() : errFileNotFound;
}

int deleteKey(Key parent, std::u16string_view subKey) {
  hiveSession s(parent, subKey, true);
  if (s.error) return s.error;
  if (s.path.empty()) return errAccessDenied;
  const std::u16string& path = s.path;
  // Takes the key and all below it. Deleting "A" removes "A" and "A\B" but not "AB", because a
  // separator must follow the prefix.
  auto gone = std::erase_if(s.h.keys, [&](const HiveKey& hk) {
    return sameName(hk.path, path) || (hk.path.size() > path.size() && hk.path[path.size()] == u'\\' &&
                                       sameName(std::u16string_view(hk.path).substr(0, path.size()), path));
  });
  return gone ? s.store() : errFileNotFound;
}

int valueNames(Key k, std::vector<std::u16string>& out) {
  out.clear();
  hiveSession s(k, u"", false);
  if (s.error) return s.error;
  HiveKey* hk = s.target();
  if (!hk) return errFileNotFound;
  for (const Value& v : hk->values) out.push_back(v.name);
  return ok;
}

// Lists direct children only. For "A" the entry "A\B" gives "B", while "A\B\C" leaves "B\C" and is
// passed over; ensureKey has given it a parent entry that is listed instead.
int subKeyNames(Key k, std::vector<std::u16string>& out) {
  out.clear();
  hiveSession s(k, u"", false);
  if (s.error) return s.error;
  for (const HiveKey& hk : s.h.keys) {
    std::u16string_view p = hk.path;
    if (!s.path.empty()) {
      if (p.size() <= s.path.size() + 1 || p[s.path.size()] != u'\\' || !sameName(p.substr(0, s.path.size()), s.path))
        continue;
      p.remove_prefix(s.path.size() + 1);
    }
    if (p.find(u'\\') == std::u16string_view::npos) out.emplace_back(p);
  }
  return ok;
}

int closeKey(Key k) {
  if (isRoot(k)) return ok;
  std::lock_guard<std::mutex> lock(gMutex);
  auto it = gKeys.find(k);
  if (it == gKeys.end()) return errInvalidHandle;
  gKeys.erase(it);
  // The handle is already gone from the table, even though the call reports a failure.
  if (gFailNextClose) {
    gFailNextClose = false;
    return errInvalidHandle;
  }
  return ok;
}

void failNextClose() {
  std::lock_guard<std::mutex> lock(gMutex);
  gFailNextClose = true;
}

std::size_t openKeyCount() {
  std::lock_guard<std::mutex> lock(gMutex);
  return gKeys.size();
}

// ---- narrow overloads: key paths and value names are ASCII in practice; UTF-8 is accepted ----

int openKey(Key root, std::string_view subKey, Access how, Key* out) {
  // The explicit wide view selects the other overload instead of this one again. The converted
  // text lives until that call returns.
  return openKey(root, std::u16string_view(vxfs::fromUtf8(subKey)), how, out);
}
int createKey(Key root, std::string_view subKey, Key* out) {
  return createKey(root, std::u16string_view(vxfs::fromUtf8(subKey)), out);
}
int queryValue(Key k, std::string_view name, std::uint32_t* type, void* data, std::uint32_t* size) {
  return queryValue(k, std::u16string_view(vxfs::fromUtf8(name)), type, data, size);
}
int setValue(Key k, std::string_view name, std::uint32_t type, const void* data, std::uint32_t size) {
  return setValue(k, std::u16string_view(vxfs::fromUtf8(name)), type, data, size);
}

// Returns a copy; a root not read so far gives an empty fault.
HiveFault lastReadFault(Key root) {
  std::lock_guard<std::mutex> lock(gMutex);
  auto it = readFaults().find(root);
  return it == readFaults().end() ? HiveFault() : it->second;
}

int removeStaleTemporaries(Key root) {
  const std::string path = hivePath(root);
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return 0;
  // Both hives may share a folder, and this lock covers only one of them, so the other's temporary
  // files must stay.
  const std::u16string hiveName = vxfs::fromUtf8(path.substr(slash + 1));
  // Every write of the hive holds this lock from before its temporary file is made until it is renamed.
  const int lock = ::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lock < 0) return 0;
  int removed = 0;
  // Does not wait: when the lock is taken, a temporary file may be in use, and nothing is removed.
  if (::flock(lock, LOCK_EX | LOCK_NB) == 0) {
    const std::u16string folder = vxfs::consolePath(path.substr(0, slash + 1));
    std::vector<vxfs::DirEntry> entries;
    if (vxfs::list(folder, u"*", entries)) {
      for (const vxfs::DirEntry& e : entries) {
        std::u16string target;
        if (e.isDir || e.isLink || !vxfs::isReplacementTemporaryName(e.name, &target) || target != hiveName) continue;
        if (vxfs::removeFile(folder + e.name)) ++removed;
      }
    }
  }
  ::close(lock);
  return removed;
}

}  // namespace reg
