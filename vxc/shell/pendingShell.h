// The panes and tools the main window's routing reaches, in one header, and the one key hook that has no page
// to act on.
#pragma once

#include <cstdint>
#include <string>

#include "platform/htmlayout/htmlayout_dom.hpp"
#include "vxc/editor/logPane.h"
#include "vxc/editor/screens.h"
#include "vxc/editor/videoPane.h"
#include "vxc/terminals/logging.h"
#include "vxc/shell/mainInput.h"
#include "vxc/shell/terminalActions.h"
#include "vxc/editor/terminalDhcpPane.h"
#include "vxc/editor/ui_config.h"
#include "vxc/editor/ui_files.h"
#include "vxc/editor/ui_options.h"
#include "vxc/editor/ui_templates.h"

// Every key-down of the main window in tools mode: it would enable the add button of a DHCP terminals view
// while that view's MAC field holds a valid MAC. No utility page of this console has such a field (the
// ignore list adds from its lists), so there is nothing to enable.
void updateAddMacButton();
