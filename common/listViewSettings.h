// The terminal list's view settings: which columns the list shows, which column orders it, which
// terminals it shows, and whether log views show the server's time. One global object; the values persist
// as REG_DWORD values under HKCU "Software\Varnex\RARodove".
#pragma once

#include <cstdint>

class ui_list_settings {
 public:
  // Sort columns: 1 MAC, 2 IP, 3 host, 4 comment, 5 access time, 6 last login.
  enum : std::uint32_t { sortMAC = 1, sortIP = 2, sortHost = 3, sortComment = 4, sortTime = 5, sortLastLogin = 6 };
  // Filters: 1 all but hidden, 2 genuine terminals only, 3 genuine terminals with a configuration, 5 all.
  enum : std::uint32_t { filterNotHidden = 1, filterGenuine = 2, filterConfigured = 3, filterAll = 5 };

  ui_list_settings() = default;
  ui_list_settings(std::uint32_t sort, std::uint32_t filter) : sortValue(sort), filterValue(filter) {}
  ui_list_settings(const ui_list_settings& other) { *this = other; }
  ui_list_settings& operator=(const ui_list_settings& other) {
    changed = other.changed;
    showMAC = other.showMAC;
    showIP = other.showIP;
    showHost = other.showHost;
    showNote = other.showNote;
    showTime = other.showTime;
    showOnline = other.showOnline;
    showLastlogin = other.showLastlogin;
    showVersion = other.showVersion;
    serverTime = other.serverTime;
    sortValue = other.sortValue;
    filterValue = other.filterValue;
    return *this;
  }

  // Reads the eleven values (1 for each one missing), validates and clears changed.
  void load();
  // Writes the eleven values and clears changed; false, with changed left set, when a write failed (the first
  // failure ends the save).
  bool save();
  // At least one of the five text columns is shown, the filter exists and the sort column is shown.
  void validate();

  // Each setter acts only on a change: it stores, validates and sets changed.
  void setShowMAC(bool on) { setSwitch(showMAC, on); }
  void setShowIP(bool on) { setSwitch(showIP, on); }
  void setShowHost(bool on) { setSwitch(showHost, on); }
  void setShowNote(bool on) { setSwitch(showNote, on); }
  void setShowLastlogin(bool on) { setSwitch(showLastlogin, on); }
  void setShowOnline(bool on) { setSwitch(showOnline, on); }
  void setShowTime(bool on) { setSwitch(showTime, on); }
  void setShowVersion(bool on) { setSwitch(showVersion, on); }
  void setSortColumn(std::uint32_t column);
  void setFilterColumn(std::uint32_t mode);

  bool changed = false;
  bool showMAC = true;
  bool showIP = true;
  bool showHost = true;
  bool showNote = true;
  bool showTime = true;
  bool showOnline = true;
  bool showLastlogin = true;
  bool showVersion = true;
  bool serverTime = true;

  const std::uint32_t& sortColumn = sortValue;
  const std::uint32_t& filterColumn = filterValue;

  static constexpr const char* sortColumnValueName = "sortColumn";
  static constexpr const char* filterColumnValueName = "filterColumn";

 private:
  void setSwitch(bool& field, bool on);

  std::uint32_t sortValue = sortMAC;
  std::uint32_t filterValue = filterNotHidden;
};

extern ui_list_settings uiListSettings;

// What the filter select shows for a filter value; null for a value that does not exist.
const char16_t* filterLabel(std::uint32_t mode);
