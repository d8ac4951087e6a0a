// The text configuration format shared by "config.vxc", the template files and the connection files.
//
// One "key = value" pair per logical line; "#" starts a comment wherever it stands (there is no escape); a
// line whose last non-blank character is "\" continues on the next physical line. Files are read in UTF-16LE
// (with or without the FF FE mark) or as 8-bit text decoded as UTF-8, and written as UTF-16LE with the mark
// and CRLF line ends (configSaver). The terminals read the same files with the same rules, so the rules here
// are theirs too and cannot be extended with escapes.
#pragma once

#include "common/stroka.h"

#include <cstddef>
#include <cstdint>

struct specRecord;

// ---- the handler side -------------------------------------------------------------------------------------

class iErrorLCFHandler {};

// Base of everything that is loaded from this format: one call per key/value pair.
class CL : public iErrorLCFHandler {
 public:
  // key: narrow, NUL-terminated, at most 63 ASCII characters; value: wide, NUL-terminated; spec: the option
  // table of the terminal's version or null. A false answer to a call with a spec is followed by a second
  // call without one, so a handler can keep a line that its version refuses; a second false fails the load.
  virtual bool onLine(const char* key, const char16_t* value, const specRecord* spec);
  virtual ~CL() = default;
};

class iErrorSCFHandler {};
class CS : public iErrorSCFHandler {};

// ---- limits -----------------------------------------------------------------------------------------------

inline constexpr std::uint32_t configLineBufferUnits = 4096;  // a logical line holds at most 4095 units
inline constexpr std::uint32_t configKeyMaxChars = 63;
inline constexpr std::uint32_t configMessageMaxUnits = 1023;  // "Failed to load line: " + line, cut

// ---- encodings --------------------------------------------------------------------------------------------

enum class textEncoding { utf8, utf16le };

// Chooses the decoder from the first bytes of a file; `skip` gets the number of mark bytes to skip.
textEncoding detectConfigEncoding(const std::uint8_t* data, std::size_t size, std::size_t& skip);

// ---- decoders ---------------------------------------------------------------------------------------------

// The whole decoded text of one file and the logical-line assembly over it. The two decoders differ only
// in how they turn bytes into UTF-16 units.
class decodedTextReader {
 public:
  decodedTextReader() = default;
  decodedTextReader(const decodedTextReader&) = delete;
  decodedTextReader& operator=(const decodedTextReader&) = delete;
  virtual ~decodedTextReader();

  bool isOpen() const { return opened; }
  // Assembles the next logical line; join: a trailing "\" continues the line. False at the end of the
  // text (atEnd() true) or when the line is longer than the buffer (atEnd() false).
  bool nextLine(bool join);
  bool atEnd() const { return !lineFailed && (length == 0 || position >= length); }
  // The current logical line, NUL-terminated (it ends at a U+0000 inside the line).
  const char16_t* currentLine() const { return line; }
  // Key: up to the first blank or "="; 1..63 ASCII characters or empty. Value: the rest after a run of
  // blanks and "=". False for a key with a unit outside 0x01..0x7F (no report) or of 64+ characters
  // (reported).
  bool splitLine(stroka<char>& key, stroka<char16_t>& value) const;

  // The whole decoded text (not terminated) and its length in units.
  const char16_t* decodedText() const { return text; }
  std::uint32_t decodedLength() const { return length; }

  void close();

 protected:
  // Takes ownership of a heap block of units (vxMalloc); count may be 0 with a null block.
  void adopt(char16_t* units, std::uint32_t count);

 private:
  // A "\" at `position` with only blanks after it up to the line end joins the next line: the blanks before
  // it go, and so do the line end and the next line's leading blanks and empty lines. False (nothing moved)
  // for a "\" that is text.
  bool skipContinuation(std::uint32_t& n);
  // The text ended with `n` units assembled: the last line, or false when there is none.
  bool endOfText(std::uint32_t n);
  // The line of `n` units without its trailing blanks becomes the current line.
  bool completeLine(std::uint32_t n);
  // The line fails: the buffer holds what it took.
  bool lineTooLong();

  char16_t* text = nullptr;
  std::uint32_t length = 0;
  std::uint32_t position = 0;
  bool opened = false;
  bool lineFailed = false;
  char16_t line[configLineBufferUnits + 1] = {};
  std::uint32_t lineLength = 0;
};

class utf8TextReader : public decodedTextReader {
 public:
  // Maps the file and decodes it (a leading EF BB BF is skipped). False when it is missing (errno ENOENT,
  // nothing reported) or cannot be mapped or decoded (reported).
  bool open(const char16_t* path);
  // Decodes bytes already in memory; the mark is not skipped here.
  bool openBytes(const std::uint8_t* data, std::size_t size);
};

class utf16TextReader : public decodedTextReader {
 public:
  bool open(const char16_t* path);
  // size/2 units, a first U+FEFF dropped, an odd last byte ignored.
  bool openBytes(const std::uint8_t* data, std::size_t size);
};

// ---- the reader of one configuration file ---------------------------------------------------------------

class textConfigFile {
 public:
  textConfigFile() = default;
  textConfigFile(const textConfigFile&) = delete;
  textConfigFile& operator=(const textConfigFile&) = delete;
  ~textConfigFile() { close(); }

  // Reads the whole file and hands every pair to the handler. On a line that fails, the file is set aside
  // as ".broken" (errorCFHandler_rename) and the result is false. A file that cannot be opened is never set
  // aside: a writer may hold it for a moment, so the open is retried (see setOpenRetry); when it still
  // fails the failure is logged and the result is false, with the file left as it is.
  static bool load(CL& handler, const char16_t* path, const specRecord* spec);

  // Open choosing the decoder from the first bytes. False when missing (errno ENOENT, nothing reported),
  // unreadable (reported) or when a decoder is already open (reported).
  bool open(const char16_t* path);
  // The same over bytes in memory (the fuzz target and tests).
  bool openBytes(const std::uint8_t* data, std::size_t size);
  bool nextLine(bool join);
  bool atEnd() const;
  const char16_t* currentLine() const;
  bool splitLine(stroka<char>& key, stroka<char16_t>& value) const;
  void close();

  enum class parseResult { ok, badLine };
  // Feeds every pair of the open text to the handler (with the spec, then, when it refuses and there is a
  // spec, once more without it). On a failing line the current line stays readable for the message.
  parseResult feed(CL& handler, const specRecord* spec);

  // "Failed to load line: " + the current line, to the load-error policy; false.
  bool lineError(const char16_t* path) const;

  // Builds "Failed to load line: " + line, cut to 1023 units, into dst (1024 units).
  static void lineMessage(const char16_t* line, char16_t* dst);

  // How often and how far apart an open refused by a sharing violation is tried (default 20 tries, 50 ms).
  static void setOpenRetry(int tries, int intervalMs);

  const decodedTextReader* reader() const { return decoder; }

 private:
  decodedTextReader* decoder = nullptr;
};

// ---- what the format cannot carry -------------------------------------------------------------------------

// There are no escapes, but two endings of a value (or of a name on a structure line) are kept by closing
// them: trailing blanks, which every reader drops at a line end, stay when a U+0000 ends the line after them;
// a final "\", which would join the next line, stays when an empty comment ("#") follows it. True and the
// unit to write after the text when it needs one.
bool configValueCloser(const char16_t* text, std::size_t length, char16_t& closer);

// Why a "key=value" line cannot be written so that it reads back the same, or null when it can: the key and
// value rules of optionList (CR, LF and "#" would split or cut a value, for every reader of the format, the
// terminals included) and the length of a logical line, its closer included.
const char* configPairFault(const char* key, const char16_t* value);
// Why a template or connection name is refused, or null: it is also a file name and the value of a structure
// line, so it must not be empty or longer than 63 characters, hold "/", "\", "..", "#", a control or non-ASCII
// character, or begin or end with a blank (or begin with "=").
const char* configNameFault(const char* name);
