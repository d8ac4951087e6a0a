// The list view settings: validation of the shown and sort columns, setters that act only on a change, and
// the stored values read back.
#include "common/listViewSettings.h"
#include "tests/support/tempInstall.h"

#include <gtest/gtest.h>

namespace {

TEST(listSettings, validationKeepsAShownTextColumnAndAShownSortColumn) {
  struct row {
    // Used only as the trace text, so a failed check names the row it came from.
    const char* name;
    bool mac, ip, host, note, lastlogin, time;
    // The expectations fix the sort numbers: 2 is the IP, 4 the comment, 5 the time and 6 the last
    // login. With only last login and time shown, the unusable 9 becomes 6, because last login is
    // tried before time.
    std::uint32_t sort, filter;
    bool expectMac;
    std::uint32_t expectSort, expectFilter;
  };
  const row rows[] = {
      {"all shown, kept", true, true, true, true, true, true, 3, 2, true, 3, 2},
      {"no text column: MAC comes back", false, false, false, false, false, true, 5, 1, true, 5, 1},
      {"filter 4 does not exist", true, true, true, true, true, true, 1, 4, true, 1, 1},
      {"sort by a hidden column: MAC", true, false, true, true, true, true, 2, 1, true, 1, 1},
      {"no MAC: the first shown in IP, host, comment, last login, time", false, false, false, true, true, true, 1, 5,
       false, 4, 5},
      {"only the time besides last login", false, false, false, false, true, true, 9, 3, false, 6, 3},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    ui_list_settings s;
    s.showMAC = r.mac;
    s.showIP = r.ip;
    s.showHost = r.host;
    s.showNote = r.note;
    s.showLastlogin = r.lastlogin;
    s.showTime = r.time;
    s.setSortColumn(r.sort);
    s.setFilterColumn(r.filter);
    // Runs after all the fields are set, since the sort column can only be judged once it is known
    // which columns are shown.
    s.validate();
    EXPECT_EQ(s.showMAC, r.expectMac);
    EXPECT_EQ(s.sortColumn, r.expectSort);
    EXPECT_EQ(s.filterColumn, r.expectFilter);
  }
}

TEST(listSettings, settersActOnlyOnAChangeAndTheValuesRoundTrip) {
  vxtest::TempInstall install;
  ui_list_settings s;
  s.load();  // nothing stored: everything 1
  EXPECT_TRUE(s.showMAC && s.showIP && s.showVersion && s.serverTime);
  EXPECT_EQ(s.sortColumn, 1u);
  EXPECT_FALSE(s.changed);
  // Sets the value it already has, so the mark that something needs saving must stay clear.
  s.setShowMAC(true);
  EXPECT_FALSE(s.changed);
  s.setShowHost(false);
  s.setSortColumn(6);
  s.setFilterColumn(5);
  // A plain assignment, not a setter; the mark checked next is owed to the three setter calls
  // above.
  s.serverTime = false;
  EXPECT_TRUE(s.changed);
  s.save();
  EXPECT_FALSE(s.changed);
  // A second object has no memory of the first, so its values can only come from the store.
  ui_list_settings back;
  back.load();
  EXPECT_FALSE(back.showHost);
  EXPECT_FALSE(back.serverTime);
  EXPECT_EQ(back.sortColumn, 6u);
  EXPECT_EQ(back.filterColumn, 5u);
}

}  // namespace
