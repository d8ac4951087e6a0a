// The skin folder's files: style sheets and images the pages name.
#pragma once

#include <string>

// The skin folder followed directly by the name.
std::u16string skinFilePath(const char16_t* name);
// A skin file's bytes as they stand; empty when it cannot be read (a missing file is no report).
std::string readSkinFile(const char16_t* name);
