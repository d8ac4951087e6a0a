// Folder, neighbour-table and small-file utilities shared by the terminal store and its neighbours.
#pragma once

#include <cstdint>

class MAC;

// Deletes a folder tree (path ends in "\"); names in keep (a null-terminated list, or null) are left.
// True when the folder itself was removed. Symbolic links are removed, never followed.
bool deleteTree(const char16_t* folder, bool quiet, const char16_t* const* keep);

bool arpFindIPByMAC(const MAC& mac, std::uint32_t* ip);
bool arpFindMACByIP(MAC* mac, std::uint32_t ip);

// Number files: the number, or -1.
int readNumberFile(bool decimal, bool wait, const char16_t* path);
int readDecimalFile(const char16_t* path);
int readDecimalFileF(const char16_t* format, ...);
int readHexFileF(const char16_t* format, ...);
int readDecimalFileWaitF(const char16_t* format, ...);
int readHexFileWaitF(const char16_t* format, ...);

bool readIPFile(const char16_t* path, std::uint32_t* ip);
bool writeLineFile(const char16_t* path, const char* format, ...) __attribute__((format(printf, 2, 3)));
bool scanIPv4(const char* text, std::uint32_t* out);

// First line of a small text file, cut at LF, CR or BEL. The narrow readers refuse a UTF-16 file.
bool readSmallFileLine(const char16_t* path, char (&line)[64]);
bool readFirstLine16(const char16_t* path, char (&line)[16]);
bool readFirstLineWide(const char16_t* path, char16_t (&line)[64]);
