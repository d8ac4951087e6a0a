// The platform layer is where the system is called: allowed.
#include <sys/stat.h>
#include <unistd.h>
