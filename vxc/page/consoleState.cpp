/*
 * Defines the shared state, built on first use, and currentTerminal.
 */
#include "vxc/page/consoleState.h"

consoleState& console() {
  static consoleState state;
  return state;
}

terminal* currentTerminal = nullptr;
