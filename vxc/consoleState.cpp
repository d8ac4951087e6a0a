/*
 * Hands out one console state, built on the first call.
 */
#include "vxc/consoleState.h"

consoleState& console() {
  static consoleState state;
  return state;
}
