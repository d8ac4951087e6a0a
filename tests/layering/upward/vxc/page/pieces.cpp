// A page-layer file that includes a shell header: the check must name it.
#include "vxc/shell/mainPage.h"
