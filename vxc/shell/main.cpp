// The console's entry: nothing is read from the command line.
#include "vxc/shell/mainWindow.h"

#include <cstdio>

int main() {
  terminalMessageBoxes boxes;
  consoleStartOptions options;
  options.boxesBeforeWindow = &boxes;
  options.watchSignals = true;
  options.announceUrl = [](const std::string& url) {
    std::printf("VXC_URL %s\n", url.c_str());
    std::fflush(stdout);
  };
  return vxcMain(options);
}
