// MAC: the 6-byte Ethernet address by which every terminal is keyed.
//
// Six bytes in wire order (byte 0 is the first pair of the text), exactly 6 bytes long so a MAC
// can be copied to and from datagrams and records as it lies in memory. Text: six upper-case hex pairs joined by ":" or ".", 17 characters.
// 00:..:00, 44:..:44 and FF:..:FF are invalid; BB:.., CD:.., 5D:.. and FF:FF:FF:FF:FF:nn are the
// pseudo-terminals (boot USB, boot CD, boot SD card, terminal group nn).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class MAC {
 public:
  std::uint8_t b[6];

  MAC() : b{} {}
  explicit MAC(const MAC* other);  // null is reported and gives zero
  explicit MAC(const std::uint8_t bytes[6]) : b{} { setBytes(bytes); }
  MAC(const MAC&) = default;
  MAC& operator=(const MAC& other) = default;

  void clear();
  void assign(const MAC* other);         // null is reported, MAC unchanged
  bool isEqual(const MAC* other) const;  // null is reported and gives false
  bool operator==(const MAC& other) const;
  bool isValid() const;
  bool isSpecial() const;

  std::uint8_t byte(int i) const { return b[i]; }
  void bytes(std::uint8_t out[6]) const;
  void setBytes(const std::uint8_t in[6]);

  // Wide text of 17 units + NUL; `separator` is '.' or ':'.
  static char16_t* toWideText(char16_t (&dst)[18], char16_t separator, const std::uint8_t bytes[6]);
  char16_t* toDottedText(char16_t (&dst)[18]) const;
  char16_t* toColonText(char16_t (&dst)[18]) const;
  std::u16string colonText() const;  // toColonText as a string
  // Narrow text joined by ':', upper case unless `lowerCase`.
  static char* toNarrowText(char (&dst)[18], bool lowerCase, const std::uint8_t bytes[6]);
  char* toText(char (&dst)[18], bool lowerCase = false) const;

  // Exactly 17 characters; with a separator the five separator places must hold it (parse with
  // 0 accepts any character there); pairs in either case. A bad length or separator leaves the MAC
  // unchanged; a bad pair leaves the pairs before it written.
  bool parse(const char* s, char separator);
  bool parse2(const char* s, char separator);
  bool parseWide(const char16_t* s, char16_t separator);
  bool parseDotted(const char* s) { return parse2(s, '.'); }
  bool parseDottedWide(const char16_t* s) { return parseWide(s, u'.'); }
  bool parseColonWide(const char16_t* s) { return parseWide(s, u':'); }
};

static_assert(sizeof(MAC) == 6 && alignof(MAC) == 1);
