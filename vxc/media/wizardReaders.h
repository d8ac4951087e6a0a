// The boot-media wizard's readers of its page's inputs and the bounded copies its writers use.
#pragma once

#include <cstdint>

// The input's text as a whole dotted IPv4 address; an empty text is 0.0.0.0. False with a report otherwise.
bool getInputIP(std::uint32_t* out, const char* selector);
// "input#httpPort" as a decimal number; false (and 0 stored) for 0 or no number.
bool readHttpPortInput(std::uint32_t* out);
// "input#httpPrefix", the low byte of each character, at most 63.
bool readHttpPrefixInput(char (&out)[64]);
// Bounded copies: false for a null output or text (the output then empty) and for a cut text.
bool copyWideToNarrow64(char* out, const char16_t* text);
bool copy35(char* out, const char* text);
bool wcopy10240(char16_t* out, const char16_t* text);
// UTF-8 into 1024 bytes; a text reaching 1014 bytes ends in "..."; the length in bytes.
int wideToUtf8Buffer(char* out, const char16_t* text);
void wappendChar260(char16_t* path, char16_t c);
void wappendNarrowChar260(char16_t* path, char c);
// The next item of a list separated by ";" or ","; *cursor moves behind it (null after the last item).
bool nextListItem(const char16_t** cursor, char16_t (&out)[64]);
const char16_t* findListSeparator(const char16_t* text);
void setTargetDrive(char16_t letter);
bool fileExists2(const char16_t* path);
