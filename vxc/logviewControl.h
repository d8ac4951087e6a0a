// The lines of one log as a log view shows them: the lines themselves and the view's position in them.
#pragma once

#include <cstdint>

#include "common/basic_log.h"

class logviewControl : public basic_log {
 public:
  logviewControl() = default;
  ~logviewControl() override { clear(); }

  // The first line shown; -1 follows the end of the log.
  std::int32_t viewPosition = -1;
};
