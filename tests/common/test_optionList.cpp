// Option lists: keys without case, the structure words, the full list, what the file format can keep,
// scope masks in merge/assign/removeAll, and the sorting of rejected options by a version check.
#include "common/optionList.h"
#include "common/specLoad.h"
#include "common/vxalloc.h"
#include "tests/support/fakeSpec.h"
#include "tests/support/reportRecorder.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using vxtest::fakeSpec;

std::u16string value(const optionList& l, const char* key) {
  const option* o = l.find(key);
  return o ? std::u16string(o->value.text) : u"<none>";
}

// Walks the list by index from 0, so one comparison of the result checks the order, the stored
// spelling and the number of options together.
std::vector<std::string> keys(const optionList& l) {
  std::vector<std::string> out;
  for (std::uint32_t i = 0; i < l.count(); ++i) out.push_back(l.at(i)->key.text);
  return out;
}

// Compares the whole text, so a place named in a test, such as optionList:28, has to be changed
// along with the place the code reports.
bool hasReport(const ReportRecorder& r, const std::string& place) {
  for (const auto& p : r.places())
    if (p == place) return true;
  return false;
}

TEST(optionList, keysCompareWithoutCaseAndKeepTheirFirstSpellingAndPlace) {
  optionList l(optionScopeConfig);
  ASSERT_TRUE(l.set("Video", u"auto", nullptr));
  ASSERT_TRUE(l.set("bpp", u"16", nullptr));
  // VIDEO differs from the first key only in case, so this replaces a value and adds nothing: two
  // keys remain, Video stays first and keeps its spelling.
  ASSERT_TRUE(l.set("VIDEO", u"1920x1080", nullptr));
  EXPECT_EQ(keys(l), (std::vector<std::string>{"Video", "bpp"}));
  EXPECT_EQ(value(l, "video"), u"1920x1080");

  // The preset text shows whether getString wrote to its output: a hit on BPP replaces it, a miss
  // on display must leave it alone.
  stroka<char16_t> out(u"untouched");
  EXPECT_TRUE(l.getString("BPP", out));
  EXPECT_EQ(std::u16string(out.text), u"16");
  out = u"untouched";
  EXPECT_FALSE(l.getString("display", out));
  EXPECT_EQ(std::u16string(out.text), u"untouched");
}

TEST(optionList, structureWordsAreNeverOptions) {
  for (const char* word : {"connection", "TEMPLATE", "Next"}) {
    SCOPED_TRACE(word);
    ReportRecorder rec;
    optionList l;
    EXPECT_FALSE(l.set(word, u"x", nullptr));
    EXPECT_EQ(l.count(), 0u);
    // Without a record the refusal is silent; the same word given with a record below is refused
    // with a report.
    EXPECT_TRUE(rec.reports().empty());
    // With a version record the look-up comes first: an unknown word is reported as unknown.
    EXPECT_FALSE(l.set(word, u"x", &fakeSpec));
    EXPECT_TRUE(hasReport(rec, "optionList:28"));
    EXPECT_EQ(l.count(), 0u);
  }
}

TEST(optionList, fullListRefusesNewKeysButStillReplaces) {
  ReportRecorder rec;
  optionList l;
  // Keys k0 to k199 fill the list. ASSERT stops at the first refusal, because the checks below
  // mean nothing unless the list is exactly full.
  for (int i = 0; i < 200; ++i) ASSERT_TRUE(l.set(("k" + std::to_string(i)).c_str(), u"v", nullptr)) << i;
  // Drops whatever was reported while filling, so the report found below can only come from k200.
  rec.clear();
  EXPECT_FALSE(l.set("k200", u"v", nullptr));
  EXPECT_EQ(l.count(), 200u);
  EXPECT_EQ(l.find("k200"), nullptr);
  EXPECT_TRUE(hasReport(rec, "optionList:52"));
  // K7 matches the stored k7 without regard to case, so no new place is needed and the full list
  // accepts it.
  EXPECT_TRUE(l.set("K7", u"changed", nullptr));
  EXPECT_EQ(value(l, "k7"), u"changed");
}

TEST(optionList, refusesWhatTheConfigurationFormatCannotReadBack) {
  struct row {
    const char* key;
    const char16_t* value;
    bool stored;
  };
  // A key of 63 characters is the longest accepted, 64 the first refused. Both strings must live
  // as long as the rows, which keep only their c_str pointers.
  const std::string k63(63, 'k'), k64(64, 'k');
  const row rows[] = {
      {"a", u"plain value", true},
      {"a", u"", true},
      {"a", u" leading blank", true},
      {"a", u"C:\\path\\inside", true},
      {"a", u"two\r\nlines", false},
      {"a", u"line\nfeed", false},
      {"a", u"carriage\rreturn", false},
      {"a", u"value # comment", false},
      {"a", u"ends with \\", false},
      {"", u"empty key", true},
      {k63.c_str(), u"v", true},
      {k64.c_str(), u"v", false},
      {"two words", u"v", false},
      {"tab\tkey", u"v", false},
      {"a=b", u"v", false},
      {"#a", u"v", false},
      {"caf\xC3\xA9", u"v", false},
  };
  for (const row& r : rows) {
    // The trace gives the length of the value in place of its text, which is UTF-16 and may hold
    // line ends; the row with a line feed shows 9.
    SCOPED_TRACE(std::string(r.key) + " / " + std::to_string(std::u16string(r.value).size()));
    ReportRecorder rec;
    optionList l;
    EXPECT_EQ(l.set(r.key, r.value, nullptr), r.stored);
    EXPECT_EQ(l.count(), r.stored ? 1u : 0u);
    // Ties the two outcomes together: a stored option makes no report, and a refused one must
    // leave at least one.
    EXPECT_EQ(rec.reports().empty(), r.stored);
  }
  // A refused value leaves an existing option as it was.
  ReportRecorder rec;
  optionList l;
  ASSERT_TRUE(l.set("a", u"kept", nullptr));
  EXPECT_FALSE(l.set("a", u"new\nline", nullptr));
  EXPECT_EQ(value(l, "a"), u"kept");
}

TEST(optionList, setWithAVersionChecksKeyAndScopeButNotTheValue) {
  ReportRecorder rec;
  // Each list carries one scope, so the same key can be tried against both sides of the scope
  // check.
  optionList config(optionScopeConfig), conn(optionScopeConnection);

  EXPECT_FALSE(config.set("unknown", u"x", &fakeSpec));
  EXPECT_TRUE(hasReport(rec, "optionList:28"));
  rec.clear();

  EXPECT_FALSE(config.set("beta", u"x", &fakeSpec));  // connection-only option
  EXPECT_TRUE(conn.set("beta", u"x", &fakeSpec));
  EXPECT_TRUE(config.set("both", u"x", &fakeSpec));
  EXPECT_TRUE(conn.set("both", u"x", &fakeSpec));
  EXPECT_TRUE(config.set("alpha", u"bad", &fakeSpec));  // the value is checked by validate, not here
  // Covers everything since the clear above, including the refused beta: a wrong scope is refused
  // without a report, unlike an unknown key.
  EXPECT_TRUE(rec.reports().empty());
  // Without a record any key but the structure words is kept (options a version does not know).
  EXPECT_TRUE(config.set("unknown", u"x", nullptr));
}

TEST(optionList, getFallsBackToTheVersionDefault) {
  ReportRecorder rec;
  optionList l;
  ASSERT_TRUE(l.set("alpha", u"own", nullptr));
  // The order of the look-up is the list's own value, then the default of the version record, then
  // an empty text. ALPHA finds the option stored as alpha.
  EXPECT_EQ(std::u16string(l.get("ALPHA", &fakeSpec)), u"own");
  EXPECT_EQ(std::u16string(l.get("hidden", &fakeSpec)), u"H");
  EXPECT_EQ(std::u16string(l.get("hidden", nullptr)), u"");
  // Has to stand before the look-up of nowhere: a default that is found and a missing record are
  // both silent, while a key the record does not know is reported.
  EXPECT_TRUE(rec.reports().empty());
  EXPECT_EQ(std::u16string(l.get("nowhere", &fakeSpec)), u"");
  EXPECT_TRUE(hasReport(rec, "optionList:202"));
}

TEST(optionList, removeAndRemoveAt) {
  ReportRecorder rec;
  optionList l;
  for (const char* k : {"a", "b", "c"}) l.set(k, u"v", nullptr);
  EXPECT_FALSE(l.remove("x"));
  EXPECT_TRUE(l.remove("B"));
  EXPECT_EQ(keys(l), (std::vector<std::string>{"a", "c"}));
  // Two options are left at indexes 0 and 1, so 2 is the first index past the end. removeAt
  // refuses it with a report, and at answers it with null.
  EXPECT_FALSE(l.removeAt(2));
  EXPECT_TRUE(hasReport(rec, "vxvector:239"));
  EXPECT_EQ(l.at(2), nullptr);
  EXPECT_TRUE(l.removeAt(0));
  EXPECT_EQ(keys(l), (std::vector<std::string>{"c"}));
}

TEST(optionList, mergeAssignAndRemoveAllHonourTheScopeMasks) {
  optionList config(optionScopeConfig), conn(optionScopeConnection), other(optionScopeConfig);
  config.set("a", u"1", nullptr);
  config.set("b", u"2", nullptr);
  conn.set("a", u"conn", nullptr);
  other.set("B", u"two", nullptr);
  other.set("c", u"3", nullptr);

  config.merge(conn);  // no shared bit: nothing happens
  EXPECT_EQ(value(config, "a"), u"1");
  // Both lists hold the key a, but their masks share no bit, so removeAll takes nothing out and
  // the count stays 2.
  config.removeAll(conn);
  EXPECT_EQ(config.count(), 2u);

  config.merge(other);  // equal keys take the other value, new keys are appended, first spelling stays
  EXPECT_EQ(keys(config), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(value(config, "b"), u"two");

  // B and c match without case and go out of a, b, c, which leaves a alone.
  config.removeAll(other);
  EXPECT_EQ(keys(config), (std::vector<std::string>{"a"}));

  config.assign(conn);  // takes the mask first, so it works across scopes
  EXPECT_EQ(config.mask(), optionScopeConnection);
  EXPECT_EQ(value(config, "a"), u"conn");
  EXPECT_EQ(config.count(), 1u);

  // With both bits set, this list shares one with either source and takes from both. B keeps the
  // spelling of other, since no b was stored here before.
  optionList both(optionScopeConfig | optionScopeConnection);
  both.merge(conn);
  both.merge(other);
  EXPECT_EQ(keys(both), (std::vector<std::string>{"a", "B", "c"}));
}

TEST(optionList, copiesOwnTheirOptions) {
  optionList a(optionScopeConnection);
  a.set("k", u"v", nullptr);
  optionList b(a);
  // Changes the copy in both ways, a replaced value and a new key; if the two lists shared their
  // options, either change would show in a.
  b.set("k", u"changed", nullptr);
  b.set("extra", u"x", nullptr);
  EXPECT_EQ(b.mask(), optionScopeConnection);
  EXPECT_EQ(value(a, "k"), u"v");
  EXPECT_EQ(a.count(), 1u);
  const optionList& same = b;
  b = same;  // self-assignment keeps the list
  EXPECT_EQ(b.count(), 2u);
  a = b;
  EXPECT_EQ(value(a, "k"), u"changed");
}

TEST(optionList, checkOptionAgainstSpecCodes) {
  struct row {
    const char* key;
    const char16_t* value;
    std::uint32_t mask;
    int code;
  };
  // The rows also fix the order of the checks: missing comes with the value bad and is still
  // optionUnknown, so the key is looked up before the value is judged.
  const row rows[] = {
      {"alpha", u"good", optionScopeConfig, optionFits},
      {"ALPHA", u"good", optionScopeConfig, optionFits},
      {"alpha", u"BaD", optionScopeConfig, optionRefusedValue},
      {"alpha", u"good", optionScopeConnection, optionWrongScope},
      {"alpha", u"bad", optionScopeConnection, optionWrongScope},  // scope is tested before the value
      {"beta", u"x", optionScopeConnection, optionFits},
      {"both", u"x", optionScopeConnection, optionFits},
      {"missing", u"bad", optionScopeConfig, optionUnknown},
      {"nocheck", u"x", optionScopeConfig, optionRefusedValue},  // a plug-in without a check refuses
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.key);
    ReportRecorder rec;
    EXPECT_EQ(checkOptionAgainstSpec(r.key, r.value, &fakeSpec, r.mask), r.code);
    // The same row without a record must fit whatever its code, since there is nothing to check
    // the option against.
    EXPECT_EQ(checkOptionAgainstSpec(r.key, r.value, nullptr, r.mask), optionFits);
  }
}

TEST(optionList, validateSortsEachRejectedOptionIntoOneList) {
  // The five options cover each outcome; alpha and hidden pass and so must turn up in none of the
  // three output lists.
  optionList l(optionScopeConfig);
  l.set("alpha", u"ok", nullptr);
  l.set("beta", u"bad", nullptr);  // wrong scope (and a refused value): wrong scope only
  l.set("gamma", u"x", nullptr);   // unknown
  l.set("both", u"bad", nullptr);  // refused value
  l.set("hidden", u"fine", nullptr);

  incompatibleOptions out(optionScopeConfig);
  // A left-over entry shows that validate empties the output before it fills it: only gamma may be
  // found in unknown afterwards.
  out.unknown.set("stale", u"from an earlier check", nullptr);
  EXPECT_FALSE(l.validate(&fakeSpec, &out));
  EXPECT_EQ(keys(out.unknown), (std::vector<std::string>{"gamma"}));
  EXPECT_EQ(keys(out.wrongScope), (std::vector<std::string>{"beta"}));
  EXPECT_EQ(keys(out.refusedValue), (std::vector<std::string>{"both"}));
  EXPECT_EQ(value(out.refusedValue, "both"), u"bad");
  EXPECT_FALSE(out.isEmpty());

  // Without a record everything passes and the output keeps what it held.
  EXPECT_TRUE(l.validate(nullptr, &out));
  // The one entry is still gamma from the check before, so a call without a record returns before
  // the output is cleared.
  EXPECT_EQ(out.unknown.count(), 1u);

  optionList good(optionScopeConfig);
  good.set("alpha", u"fine", nullptr);
  EXPECT_TRUE(good.validate(&fakeSpec, &out));
  EXPECT_TRUE(out.isEmpty());
  // The output may be null when the caller wants only the verdict; the result is the same as with
  // one.
  EXPECT_FALSE(l.validate(&fakeSpec, nullptr));
}

TEST(optionList, incompatibleOptionsCopyWithTheirMasks) {
  incompatibleOptions a(optionScopeConnection);
  a.refusedValue.set("k", u"v", nullptr);
  incompatibleOptions b(a);
  EXPECT_EQ(b.refusedValue.mask(), optionScopeConnection);
  EXPECT_EQ(b.refusedValue.count(), 1u);
  incompatibleOptions c(optionScopeConfig);
  // c was made for the other scope, so this shows that assignment replaces the masks along with
  // the options.
  c = a;
  EXPECT_EQ(c.unknown.mask(), optionScopeConnection);
  EXPECT_EQ(value(c.refusedValue, "k"), u"v");
  // Clearing the source after the copy shows that c holds options of its own.
  a.clear();
  EXPECT_TRUE(a.isEmpty());
  EXPECT_FALSE(c.isEmpty());
}

TEST(optionList, outOfMemoryLeavesTheListAsItWas) {
  ReportRecorder rec;
  optionList l;
  ASSERT_TRUE(l.set("a", u"old", nullptr));
  // The results of the two calls are kept in variables and judged after the reset, so that the
  // checks, which build strings and vectors themselves, run with allocation back to normal.
  vxAllocFailAfter(0, 1000);
  bool added = l.set("b", u"new", nullptr);
  bool replaced = l.set("a", u"replacement", nullptr);
  vxAllocFailReset();
  EXPECT_FALSE(added);
  EXPECT_FALSE(replaced);
  // Neither half of a failed change may show: no entry for b, and the old value of a still in
  // place.
  EXPECT_EQ(keys(l), (std::vector<std::string>{"a"}));
  EXPECT_EQ(value(l, "a"), u"old");
  EXPECT_FALSE(rec.reports().empty());
}

}  // namespace
