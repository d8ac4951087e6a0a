/*
 * Keeps a single builder pointer, so a later set replaces the earlier one and null turns
 * rebuilding off.
 */
#include "vxc/page/mainPageRebuild.h"

namespace {
void (*g_builder)() = nullptr;
}  // namespace

void setMainPageBuilder(void (*build)()) { g_builder = build; }

void rebuildMainPage() {
  if (g_builder) g_builder();
}
