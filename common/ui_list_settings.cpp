/*
 * Loads and saves the terminal list's sort column and filter as stored DWORD values and gives each
 * filter its label, which load also uses as its validity test.
 */
#include "common/ui_list_settings.h"

#include "common/fileio.h"

ui_list_settings uiListSettings;

void ui_list_settings::load() {
    sortValue = getConsoleDword(sortColumnValueName);
    filterValue = getConsoleDword(filterColumnValueName);
    // A stored 4 has no label and becomes 1, while 5 has one and is kept.
    if (!filterLabel(filterValue)) filterValue = filterNotHidden;
}

void ui_list_settings::save() const {
    setConsoleDword(sortColumnValueName, sortValue);
    setConsoleDword(filterColumnValueName, filterValue);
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
