// Work of the main window that belongs to panes and tools still to come: the save question, the drive
// list of the boot-media wizard, and the drop and rebuild handlers of the configuration editor. Each does nothing visible until its pane exists.
#pragma once

#include <cstdint>
#include <string>

#include "platform/htmlayout/htmlayout_dom.hpp"
#include "vxc/logPane.h"
#include "vxc/screens.h"
#include "vxc/videoPane.h"
#include "vxc/logging.h"
#include "vxc/mainInput.h"
#include "vxc/terminalActions.h"
#include "vxc/terminalDhcpPane.h"
#include "vxc/ui_config.h"
#include "vxc/ui_files.h"
#include "vxc/ui_options.h"
#include "vxc/ui_templates.h"

// The add button of the ignore-list utility follows what is typed into its input.
void updateAddMacButton();
