/*
 * Converts between a two-letter code and its position in one fixed table, by a linear scan one way
 * and a bounds-checked lookup the other.
 */
#include "common/countryCodes.h"

namespace {

// The position in this table is the result callers get, so an inserted or moved entry changes the
// index of others: "AE" is 0, "ZA" is 165.
const char* const countryCodes[countryCodeCount] = {
    "AE", "AF", "AI", "AL", "AM", "AN", "AR", "AS", "AT", "AU", "AW", "AZ", "BA", "BB", "BD", "BE", "BF", "BG", "BH",
    "BL", "BM", "BN", "BO", "BR", "BS", "BT", "BY", "BZ", "CA", "CF", "CH", "CI", "CL", "CN", "CO", "CR", "CU", "CX",
    "CY", "CZ", "DE", "DK", "DM", "DO", "DZ", "EC", "EE", "EG", "ES", "ET", "FI", "FM", "FR", "GB", "GD", "GE", "GF",
    "GH", "GL", "GP", "GR", "GT", "GU", "HK", "HN", "HR", "HT", "HU", "ID", "IE", "IL", "IR", "IS", "IT", "JM", "JO",
    "JP", "KE", "KH", "KN", "KP", "KR", "KW", "KY", "KZ", "LB", "LC", "LI", "LK", "LS", "LT", "LU", "LV", "MA", "MC",
    "MD", "ME", "MF", "MH", "MK", "MN", "MO", "MP", "MQ", "MR", "MT", "MU", "MV", "MW", "MX", "MY", "NG", "NI", "NL",
    "NO", "NP", "NZ", "OM", "PA", "PE", "PF", "PG", "PH", "PK", "PL", "PM", "PR", "PT", "PW", "PY", "QA", "RE", "RO",
    "RS", "RU", "RW", "SA", "SE", "SG", "SI", "SK", "SN", "SR", "SV", "TC", "TD", "TG", "TH", "TN", "TR", "TT", "TW",
    "UA", "UG", "US", "UY", "UZ", "VC", "VE", "VI", "VN", "VU", "WF", "WS", "YT", "ZA"};

template <class C>
std::int32_t countryIndexT(const C* text) {
  // The second character is read only after the first proved nonzero, so a one-character text is
  // not read past its end.
  if (text == nullptr || text[0] == 0 || text[1] == 0) return -1;
  // What follows the two characters is ignored: "DE-x" gives 40, while "de" gives -1.
  for (int i = 0; i < countryCodeCount; ++i)
    if (text[0] == C(countryCodes[i][0]) && text[1] == C(countryCodes[i][1])) return i;
  return -1;
}

}  // namespace

std::int32_t countryCodeIndex(const char16_t* text) { return countryIndexT(text); }
std::int32_t countryCodeIndex(const char* text) { return countryIndexT(text); }
const char* countryCodeAt(int index) { return index >= 0 && index < countryCodeCount ? countryCodes[index] : nullptr; }
