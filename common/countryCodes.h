// The two-letter country codes of the boot-media list.
#pragma once

#include <cstdint>

// Position 0..165 of the two-letter country code that starts the text in the boot-media list,
// -1 when empty or unknown. Exact match on the two characters.
std::int32_t countryCodeIndex(const char16_t* text);
std::int32_t countryCodeIndex(const char* text);
inline constexpr int countryCodeCount = 166;
const char* countryCodeAt(int index);  // null outside 0..165
