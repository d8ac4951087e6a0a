// The client script and its base stylesheet, built into the program from mirror.js and mirror.css.
#pragma once

#include <string_view>

namespace vxview {

std::string_view mirrorScript();
std::string_view mirrorStyle();

}  // namespace vxview
