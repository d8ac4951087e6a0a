// The terminal list's view settings: which column orders the list and which terminals it shows. One global
// object; the values persist as REG_DWORD values under HKCU "Software\Varnex\RARodove".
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
    ui_list_settings(const ui_list_settings& other) : sortValue(other.sortValue), filterValue(other.filterValue) {}
    ui_list_settings& operator=(const ui_list_settings& other) {
        sortValue = other.sortValue;
        filterValue = other.filterValue;
        return *this;
    }

    // Reads "sortColumn" and "filterColumn" (1 when missing); a filter that does not exist becomes 1.
    void load();
    void save() const;

    void setSortColumn(std::uint32_t column) { sortValue = column; }
    void setFilterColumn(std::uint32_t mode) { filterValue = mode; }

    const std::uint32_t& sortColumn = sortValue;
    const std::uint32_t& filterColumn = filterValue;

    static constexpr const char* sortColumnValueName = "sortColumn";
    static constexpr const char* filterColumnValueName = "filterColumn";

private:
    std::uint32_t sortValue = sortMAC;
    std::uint32_t filterValue = filterNotHidden;
};

extern ui_list_settings uiListSettings;

// What the filter select shows for a filter value; null for a value that does not exist.
const char16_t* filterLabel(std::uint32_t mode);
