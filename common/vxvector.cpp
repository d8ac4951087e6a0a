/*
 * Passes a container's refusal number to vxcLogError as its line.
 */
#include "common/vxvector.h"

#include "common/vxcLog.h"

void vxvectorRefused(int line) { vxcLogError("vxvector", line); }
