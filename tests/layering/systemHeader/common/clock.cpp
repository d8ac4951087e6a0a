// Below the console's own code: allowed.
#include <time.h>
