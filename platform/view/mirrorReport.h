// The mirror's one way to report a failure (once, with the source line), like the rest of the console.
#pragma once

namespace vxview {

void mirrorReport(int line, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace vxview
