#include "vxc/ui.h"

terminal* currentTerminal = nullptr;
