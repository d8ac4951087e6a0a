// The lowest floor that includes the page engine: the check must name it.
#include "platform/win/files.h"

#include "platform/htmlayout/htmlayout.h"
