/*
 * A start request for a non-null terminal leaves one log line.
 */
#include "vxc/pendingRemote.h"

#include "common/vxcLog.h"
#include "vxc/terminal.h"

void vxrc_start(terminal* t) {
  if (t) vxcLog("Remote control is not available in this console yet.");
}

void vxrc_close(terminal*) {}
