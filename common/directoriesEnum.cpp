#include "common/directoriesEnum.h"

bool directoriesEnum::fitsVersionMask(const char16_t* name) {
    if (!name) return false;
    std::size_t n = 0;
    while (name[n] && n < 7) ++n;
    return (n == 5 || n == 6) && name[1] == u'.' && name[3] == u'.';
}

bool directoriesEnum::accept() { return isDirectory() && fitsVersionMask(name()); }
