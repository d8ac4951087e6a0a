// Handle checks, configuration names and the country codes.
#include "common/configName.h"
#include "common/countryCodes.h"
#include "common/hexText.h"
#include "common/textCopy.h"
#include "common/validHandle.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

// Checks a handle test, the removal of a configuration extension and the lookup of country codes,
// with no fixture or shared state. The last part walks the whole code table by index to prove its
// order.
TEST(TextConvMisc, HandlesNamesAndCountries) {
  EXPECT_FALSE(isValidHandle(std::intptr_t(0)));
  EXPECT_FALSE(isValidHandle(std::intptr_t(-1)));
  EXPECT_TRUE(isValidHandle(std::intptr_t(5)));

  char16_t name[64];
  stripConfigExtension(name, u"office.VXC");
  EXPECT_EQ(std::u16string(name), u"office");
  stripConfigExtension(name, u"office");
  EXPECT_EQ(std::u16string(name), u"office");
  // 64 units and a terminator do not fit the 64-unit buffer, so the result is empty rather than
  // cut; 63 still fit.
  stripConfigExtension(name, std::u16string(64, u'n'));
  EXPECT_EQ(name[0], 0);
  stripConfigExtension(name, std::u16string(63, u'n'));
  EXPECT_EQ(wlen(name), 63u);

  EXPECT_EQ(countryCodeIndex(u"AE"), 0);
  EXPECT_EQ(countryCodeIndex(u"RU"), 134);
  EXPECT_EQ(countryCodeIndex("ZA"), 165);
  EXPECT_EQ(countryCodeIndex(u"USA"), countryCodeIndex(u"US"));  // the first two characters
  // Case matters: RU is found above, ru is not.
  EXPECT_EQ(countryCodeIndex(u"ru"), -1);
  EXPECT_EQ(countryCodeIndex(u"XX"), -1);
  EXPECT_EQ(countryCodeIndex(u""), -1);
  EXPECT_EQ(countryCodeIndex(u"R"), -1);
  // The list is sorted and complete.
  for (int i = 1; i < countryCodeCount; ++i) EXPECT_LT(std::strcmp(countryCodeAt(i - 1), countryCodeAt(i)), 0);
  EXPECT_EQ(countryCodeAt(countryCodeCount), nullptr);
}

}  // namespace
