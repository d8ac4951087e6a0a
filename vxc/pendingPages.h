// Builders of the editor panes and utility pages that the main page places but that are not written yet.
// Each shows a short "not available yet" block of class "pending" and is replaced, one by one, by the
// real pane or page; they keep the names and signatures the main page calls.
#pragma once

#include <string>

#include "vxc/logPane.h"

// ---- editor panels of the terminal tabs ----
std::u16string buildNoConfigPanel();
std::u16string buildTemplatesPanel();
std::u16string buildWorkplace1Panel();
std::u16string buildWorkplace2Panel();
std::u16string buildTextConfigPanel();

// Fillers that run once the terminals page is in place.
void buildTemplateSourceList();
void buildConnectionSourceList(bool monitor2);

// ---- utility pages (tools mode) ----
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
// Fills the interfaces table of utility page 7; the page must be in the document.
void fillInterfacesTable();
