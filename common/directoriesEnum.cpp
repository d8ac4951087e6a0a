#include "common/directoriesEnum.h"

bool directoriesEnum::accept() { return isDirectory(); }
