// Small one-value files: numbers, IPv4 addresses, one line written whole, the first line of a small text.
#pragma once

#include <cstdint>

// Number files: the number, or -1.
int readNumberFile(bool decimal, bool wait, const char16_t* path);
int readDecimalFile(const char16_t* path);
int readDecimalFileF(const char16_t* format, ...);
int readHexFileF(const char16_t* format, ...);
int readDecimalFileWaitF(const char16_t* format, ...);
int readHexFileWaitF(const char16_t* format, ...);

bool readIPFile(const char16_t* path, std::uint32_t* ip);
bool writeLineFile(const char16_t* path, const char* format, ...) __attribute__((format(printf, 2, 3)));

// First line of a small text file, cut at LF, CR or BEL. The narrow readers refuse a UTF-16 file.
bool readSmallFileLine(const char16_t* path, char (&line)[64]);
bool readFirstLine16(const char16_t* path, char (&line)[16]);
bool readFirstLineWide(const char16_t* path, char16_t (&line)[64]);
