/*
 * Picks version folders by testing the entry's kind, then its name.
 */
#include "common/directoriesEnum.h"

bool directoriesEnum::fitsVersionMask(const char16_t* name) { return name && vxfs::maskMatches(u"?.?.??", name); }

bool directoriesEnum::accept() { return isDirectory() && fitsVersionMask(name()); }
