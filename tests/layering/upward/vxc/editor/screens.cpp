// Editor files may use each other (one floor) and any floor below.
#include "vxc/editor/videoPane.h"
#include "vxc/media/USBwizard.h"
#include "vxc/page/pageElements.h"
