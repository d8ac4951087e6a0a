// Builders of the editor panes and utility pages that the main page places but that are not written yet.
// Each shows a short "not available yet" block of class "pending" and is replaced, one by one, by the
// real pane or page; they keep the names and signatures the main page calls.
#pragma once

#include <string>

#include "vxc/logPane.h"
#include "vxc/ui_config.h"
#include "vxc/ui_files.h"
#include "vxc/ui_templates.h"

// ---- editor panels of the terminal tabs ----
std::u16string buildWorkplace1Panel();
std::u16string buildWorkplace2Panel();

// Fillers that run once the terminals page is in place.

// ---- utility pages (tools mode) ----
