// The console's entry. `vxc` runs the console; `vxc --address` asks the console running on this machine for a
// new one-time address (root only) and prints it.
#include "vxc/shell/addressRequest.h"
#include "vxc/shell/mainWindow.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

int main(int argc, char** argv) {
  if (argc == 2 && std::string_view(argv[1]) == "--address") {
    std::string out;
    const int code = addressRequest_ask(out);
    if (code == 0) std::printf("%s\n", out.c_str());
    else std::fprintf(stderr, "vxc --address: %s\n", out.c_str());
    return code;
  }
  terminalMessageBoxes boxes;
  consoleStartOptions options;
  options.boxesBeforeWindow = &boxes;
  options.watchSignals = true;
  options.announceUrl = [](const std::string& url) {
    std::printf("VXC_URL %s\n", url.c_str());
    std::fflush(stdout);
  };
  const int code = vxcMain(options);
  // Done: what the console keeps is written and its services stopped. The threads that read the services' log
  // pipes may still be running; ending here, without the destructors of static objects, lets none of them touch
  // a table that is being freed (which ended a closing console with SIGABRT now and then).
  std::fflush(nullptr);
  std::_Exit(code);
}
