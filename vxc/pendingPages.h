// Builders of the editor panes and utility pages that the main page places but that are not written yet.
// Each shows a short "not available yet" block of class "pending" and is replaced, one by one, by the
// real pane or page; they keep the names and signatures the main page calls.
#pragma once

#include <string>

#include "vxc/logPane.h"
#include "vxc/screens.h"
#include "vxc/videoPane.h"
#include "vxc/ui_config.h"
#include "vxc/ui_files.h"
#include "vxc/ui_templates.h"

// ---- editor panels of the terminal tabs ----

// Fillers that run once the terminals page is in place.

// ---- utility pages (tools mode) ----
std::u16string vxrcStore_page();
std::u16string interfacesUtilityHtml();
std::u16string dhcprangesUtilityHtml();
std::u16string ignorelistUtilityHtml();
std::u16string seconddhcpUtilityHtml();
std::u16string hiddenterminalUtilityHtml();
std::u16string speedUtilityHtml();
std::u16string versionsUtilityHtml();
std::u16string groupslistUtilityHtml();
std::u16string httpbootUtilityHtml();
std::u16string updateImagesUtilityHtml();
std::u16string cdbootUtilityHtml();
// Fills the interfaces table of utility page 7; the page must be in the document.
void fillInterfacesTable();
