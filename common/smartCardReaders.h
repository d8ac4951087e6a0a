// USB smart-card readers and tokens: the reader kinds (one bit of a 64-bit mask each, with a
// keyword and a display name) and the readers known by their USB identifiers, for naming a kind by
// the identifiers beside it.
#pragma once

#include <cstdint>

struct smartCardReaderKind {
  std::uint64_t mask;
  const char* keyword;
  const char16_t* displayName;
};

struct smartCardReaderUsbId {
  std::uint64_t kindMask;
  std::uint32_t index;
  std::uint16_t vid;
  std::uint16_t pid;
  std::uint16_t pid2;      // 0: none
  const char* readerName;  // the PC/SC reader name
};

extern const smartCardReaderKind smartCardReaderKinds[51];
extern const smartCardReaderUsbId smartCardReaderUsbIds[57];

// " (vvvv:pppp, vvvv:pppp)" for every reader whose kind is exactly kindMask; "" when none. Bounded to
// 127 units: a text cut at the limit loses its closing parenthesis.
void smartCardReaders_text(char16_t (&buffer)[128], std::uint64_t kindMask);
// Appends one identifier (", " or " (" first); nothing when vid or pid is 0.
void smartCardReaders_appendId(char16_t (&buffer)[128], std::uint16_t vid, std::uint16_t pid);
