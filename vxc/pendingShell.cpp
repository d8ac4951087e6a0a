/*
 * Holds the key hook with an empty body, so calling it on a key-down changes nothing.
 */
#include "vxc/pendingShell.h"

#include "common/MAC.h"
#include "common/vxalloc.h"
#include "vxc/terminal.h"
#include "vxc/ui.h"
#include "common/consoleMessages.h"
#include "platform/win/msgbox.h"
#include "vxc/loadEverything.h"
#include "vxc/USBwizard.h"
#include "common/vxcLog.h"
#include "vxc/ui_terminals.h"

void updateAddMacButton() {}
