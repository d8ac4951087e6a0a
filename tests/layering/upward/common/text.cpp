// A common/ file that includes a console header: the check must name it.
#include "common/textCopy.h"
#include "platform/win/files.h"
#include "vxc/page/pageElements.h"
