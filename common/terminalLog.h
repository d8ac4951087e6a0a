// "vxc_terminal.log" in the logs folder: one time-stamped line per change of a terminal's identity.
#pragma once

void terminalLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
