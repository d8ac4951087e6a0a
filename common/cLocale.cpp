/*
 * Makes the "C" locale once and switches a thread to it for the lifetime of a scope object.
 */
#include "common/cLocale.h"

locale_t cLocale() {
  static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return loc;
}

CLocaleScope::CLocaleScope()
    : previous_(cLocale() != static_cast<locale_t>(nullptr) ? uselocale(cLocale()) : nullptr) {}

CLocaleScope::~CLocaleScope() {
  // Null means nothing was switched.
  if (previous_ != static_cast<locale_t>(nullptr)) uselocale(previous_);
}
