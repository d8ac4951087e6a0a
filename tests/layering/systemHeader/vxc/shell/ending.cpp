// Signals through the C++ library's header are still the platform's: the check must name it.
#include <csignal>
#include <ctime>
