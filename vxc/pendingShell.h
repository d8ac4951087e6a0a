// The panes and tools the main window's routing reaches, in one header, and the one key hook that has no page
// to act on.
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

// Every key-down of the main window in tools mode: it would enable the add button of a DHCP terminals view
// while that view's MAC field holds a valid MAC. No utility page of this console has such a field (the
// ignore list adds from its lists), so there is nothing to enable.
void updateAddMacButton();
