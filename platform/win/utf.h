// UTF-16 <-> UTF-8 for the platform layers (file names, the page engine, the browser mirror, message boxes).
//
// One rule everywhere: text that is not well formed becomes U+FFFD instead of being dropped or passed on.
// From UTF-16, an unpaired surrogate becomes U+FFFD. From UTF-8, every byte that does not start a complete,
// shortest-form sequence of a scalar value (a stray continuation byte, a lead byte cut short, an overlong form,
// an encoded surrogate, a value past U+10FFFF) becomes one U+FFFD and decoding resumes at the next byte, so
// the text after a bad byte is never lost.
//
// The console's own conversions (common/textCopy, textNumbers, textEncoding, ...) follow other rules on purpose and do not use this.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vxutf {

constexpr char32_t replacement = 0xFFFD;

// The code point at s[i]; i moves past it.
char32_t nextFromUtf16(std::u16string_view s, std::size_t& i);
char32_t nextFromUtf8(std::string_view s, std::size_t& i);

// A surrogate or a value past U+10FFFF is appended as U+FFFD.
void appendUtf8(std::string& out, char32_t cp);
void appendUtf16(std::u16string& out, char32_t cp);

std::string toUtf8(std::u16string_view s);
std::u16string fromUtf8(std::string_view s);

}  // namespace vxutf
