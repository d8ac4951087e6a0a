// A plug-in whose "spec" record is incomplete: a version text but no look-up functions.
#include "common/specABI.h"

extern "C" __attribute__((visibility("default"))) const specRecord spec = {"6.6.66", nullptr, nullptr, nullptr};
