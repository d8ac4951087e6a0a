/*
 * Defines the key hook as an empty function, so calling it changes neither page nor state.
 */
#include "vxc/shell/pendingShell.h"

#include "common/MAC.h"
#include "common/vxalloc.h"
#include "vxc/model/terminal.h"
#include "common/consoleMessages.h"
#include "platform/win/msgbox.h"
#include "vxc/model/loadEverything.h"
#include "vxc/media/USBwizard.h"
#include "common/vxcLog.h"
#include "vxc/model/ui_terminals.h"

void updateAddMacButton() {}
