// Opaque handles of our layers are never 0 and never all-ones.
#pragma once

#include <cstdint>

inline bool isValidHandle(std::intptr_t handle) { return handle != 0 && handle != -1; }
inline bool isValidHandle(const void* handle) { return isValidHandle(reinterpret_cast<std::intptr_t>(handle)); }
