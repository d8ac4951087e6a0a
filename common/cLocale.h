// The "C" conventions, whatever locale the process runs in: the text conversions and formatters
// use them so that a decimal point stays "." whatever locale the program or a library has set.
#pragma once

#include <locale.h>

// The "C" locale object, made once; null when the C library could not make it.
locale_t cLocale();

// Runs the C library's formatting of this thread in the "C" locale for its lifetime.
class CLocaleScope {
 public:
  CLocaleScope();
  ~CLocaleScope();
  CLocaleScope(const CLocaleScope&) = delete;
  CLocaleScope& operator=(const CLocaleScope&) = delete;

 private:
  locale_t previous_;
};
