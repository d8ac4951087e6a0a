// A shared object in a version folder that is no plug-in: it exports nothing the loader looks for.
#include <cstdint>

extern "C" __attribute__((visibility("default"))) std::int32_t notASpec() { return 1; }
