// Writes a demo installation: vxdemo_install ROOT [--terminals N] [--plugins DIR] [--skin DIR] [--docs DIR]
// [--seed S] [--complete] [--httpboot]. --complete gives every terminal a comment and a configuration. The
// plug-ins, the skin and the docs default to the build's own (<build>/plugins/, <build>/skin/, <build>/docs/).
// --trust-test-key writes the project's test key as the terminal key; --console-socket makes the mirror listen on a Unix socket.
// The console of the installation runs the build's simulated boot services (tools/vxsim_service) itself, unless
// --no-services.
#include "tools/terminalTestKey.h"
#include "vxc/demo/demoInstall.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: vxdemo_install ROOT [--terminals N] [--plugins DIR] [--skin DIR] [--docs DIR] [--seed S]\n"
               "       [--complete] [--httpboot] [--trust-test-key] [--console-socket PATH] [--no-services]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  demoInstallOptions how;
  how.root = argv[1];
  how.pluginFolder = buildFolder() + "plugins/";
  how.skinFolder = builtSkinFolder();
  how.docsFolder = builtDocsFolder();
  how.serviceProgram = buildFolder() + "tools/vxsim_service";
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--terminals" && hasValue) {
      how.terminals = static_cast<std::uint32_t>(std::strtoul(argv[++i], nullptr, 10));
    } else if (arg == "--plugins" && hasValue) {
      how.pluginFolder = argv[++i];
    } else if (arg == "--skin" && hasValue) {
      how.skinFolder = argv[++i];
    } else if (arg == "--docs" && hasValue) {
      how.docsFolder = argv[++i];
    } else if (arg == "--seed" && hasValue) {
      how.seed = static_cast<std::uint32_t>(std::strtoul(argv[++i], nullptr, 10));
    } else if (arg == "--complete") {
      how.complete = true;
    } else if (arg == "--httpboot") {
      how.httpBoot = true;
    } else if (arg == "--trust-test-key") {
      // Test material only: the private half of this key pair is in the repository.
      how.terminalKey.assign(reinterpret_cast<const char*>(vxtestkey::terminalPublic), 32);
    } else if (arg == "--no-services") {
      how.serviceProgram.clear();
    } else if (arg == "--console-socket" && hasValue) {
      how.consoleSocket = argv[++i];
    } else {
      return usage();
    }
  }
  std::string error;
  if (!buildDemoInstall(how, &error)) {
    std::fprintf(stderr, "vxdemo_install: %s\n", error.c_str());
    return 1;
  }
  std::printf("%s\n", how.root.c_str());
  return 0;
}
