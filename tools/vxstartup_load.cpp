// Runs the console's start-up loading on the installation the registry names (VARNEX_REGISTRY) and exits:
// the whole-process measure of loading. Prints the number of terminals, templates and connections loaded.
#include "common/CLSI.h"
#include "common/fileio.h"
#include "common/listViewSettings.h"
#include "common/vxcLogSetup.h"
#include "vxc/model/loadEverything.h"
#include "vxc/model/terminalTables.h"

#include <cstdio>

int main() {
  if (!fileio::init()) {
    std::fprintf(stderr, "vxstartup_load: the program folders are not set\n");
    return 1;
  }
  vxcLogSetFolder(fileio::folder(fileio::logs).c_str());
  uiListSettings.load();
  loadEverything();
  std::printf("terminals %d visible %d templates %u connections %u\n", uiTerminals::all().count(),
              uiTerminals::visible().count(), templateRegistry.count(), connectionRegistry.count());
  return 0;
}
