/*
 * Holds the terminal list's columns, sort column and filter in one global object backed by the
 * current user's registry key. Loading and each setter run validate, so the rest of the program
 * finds a shown column to sort by and a filter that has a label. The setters only raise changed;
 * writing waits for save.
 */
#include "common/listViewSettings.h"

#include "common/fileio.h"
#include "common/vxcLog.h"

#include <cerrno>

ui_list_settings uiListSettings;

namespace {

constexpr const char* kKey = "Software\\Varnex\\RARodove";

struct switchValue {
  const char* name;
  bool ui_list_settings::*field;
};
// In the order they are read and written.
constexpr switchValue kSwitches[] = {
    {"showMAC", &ui_list_settings::showMAC},
    {"showIP", &ui_list_settings::showIP},
    {"showHost", &ui_list_settings::showHost},
    {"showNote", &ui_list_settings::showNote},
    {"showTime", &ui_list_settings::showTime},
    {"showOnline", &ui_list_settings::showOnline},
    {"showLastlogin", &ui_list_settings::showLastlogin},
    {"showVersion", &ui_list_settings::showVersion},
    {"serverTime", &ui_list_settings::serverTime},
};

}  // namespace

void ui_list_settings::load() {
  for (const switchValue& s : kSwitches) this->*s.field = getRegistryDword(reg::hkcu, kKey, s.name, 1) != 0;
  sortValue = getRegistryDword(reg::hkcu, kKey, sortColumnValueName, 1);
  filterValue = getRegistryDword(reg::hkcu, kKey, filterColumnValueName, 1);
  validate();
  // Cleared after validate, so a correction made to loaded values does not count as a change by
  // itself.
  changed = false;
}

bool ui_list_settings::save() {
  bool written = true;
  // The && stops at the first failed write. Values before it are already stored, and changed stays
  // set so that a later save can write everything again.
  for (const switchValue& s : kSwitches)
    written = written && setRegistryDword(reg::hkcu, kKey, s.name, this->*s.field ? 1 : 0);
  written = written && setRegistryDword(reg::hkcu, kKey, sortColumnValueName, sortValue) &&
            setRegistryDword(reg::hkcu, kKey, filterColumnValueName, filterValue);
  if (written) changed = false;
  return written;
}

void ui_list_settings::validate() {
  // Time, online and version do not count as enough to show: with only showTime on, the MAC column
  // comes back.
  if (!showMAC && !showIP && !showHost && !showNote && !showLastlogin) showMAC = true;
  // filterLabel doubles as the range check, since it gives null for an unknown mode.
  if (!filterLabel(filterValue)) filterValue = filterNotHidden;
  // Indexed by sort column number; entry 0 is a filler because the columns start at 1. Sorting by
  // column 4 with showNote off falls back to MAC if shown, else to the first shown column in the
  // loop's order.
  const bool shown[7] = {false, showMAC, showIP, showHost, showNote, showTime, showLastlogin};
  if (sortValue >= 1 && sortValue <= 6 && shown[sortValue]) return;
  if (showMAC) {
    sortValue = sortMAC;
    return;
  }
  for (std::uint32_t column : {sortIP, sortHost, sortComment, sortLastLogin, sortTime})
    if (shown[column]) {
      sortValue = column;
      return;
    }
  vxcLogError("ui_list_settings", 60);
  showMAC = true;
  sortValue = sortMAC;
}

// The field is one of this object's own switches, so validate may turn it straight back on, as
// when showMAC is switched off as the last column that counts. changed is set even then.
void ui_list_settings::setSwitch(bool& field, bool on) {
  if (field == on) return;
  field = on;
  validate();
  changed = true;
}

void ui_list_settings::setSortColumn(std::uint32_t column) {
  if (sortValue == column) return;
  // A hidden or unknown column is accepted here and replaced by validate at once.
  sortValue = column;
  validate();
  changed = true;
}

void ui_list_settings::setFilterColumn(std::uint32_t mode) {
  if (filterValue == mode) return;
  filterValue = mode;
  validate();
  changed = true;
}

const char16_t* filterLabel(std::uint32_t mode) {
  switch (mode) {
    case ui_list_settings::filterNotHidden: return u"Все кроме скрытых";
    case ui_list_settings::filterGenuine: return u"Только Varnex";
    case ui_list_settings::filterConfigured: return u"Только настроенные Varnex (с конфигом)";
    case ui_list_settings::filterAll: return u"Все, в том числе скрытые";
    default: return nullptr;
  }
}
