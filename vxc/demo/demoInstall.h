// Builds a complete installation in a folder: registry hives, program and data folders, two versions with
// their plug-ins, templates, connections, groups and a number of terminals with facts, comments and
// configurations. Tests, benchmarks and the demo start the console on it.
//
//   <root>/registry/system.reg, user.reg      the hives (VARNEX_REGISTRY=<root>/registry), 0600 in a 0700 folder
//   <root>/programs/{bin,bin/skin,data,docs,tftpdroot}/
//   <root>/data/{connections,everyone,keys,logs,templates,terminals,dhcp,...}/   keys 0700 from its creation
//   <root>/run/                               runtime folder (VARNEX_RUN=<root>/run), mode 0700
//   <root>/disks/                             disk images and their manifest (VARNEX_DISKS=<root>/disks)
//   <root>/terminals.txt                      "MAC HOST IP VERSION PLATFORM" of each terminal, as its facts stand:
//                                             what the demo's simulated terminals announce (vxsim_terminal --table)
#pragma once

#include <cstdint>
#include <string>

struct demoInstallOptions {
  std::string root;  // native path; made when missing
  std::uint32_t terminals = 24;
  std::string pluginFolder;  // <build>/plugins/: "<version>/spec.so" is copied for each version
  std::string skinFolder;    // copied into bin/skin when given
  std::string docsFolder;    // copied into docs (help page, fonts/) when given
  std::uint32_t seed = 1;    // the same seed gives the same installation
  bool httpBoot = false;
  bool complete = false;      // every terminal has a comment and a configuration (else most have)
  std::string terminalKey;    // 32 bytes: written as HKLM "TerminalKey" when given
  std::string consoleSocket;  // written as HKLM "ConsoleSocket" when given (the mirror then listens there)
  // The simulated boot service program: when given, bin/vxsim_service links to it and HKLM "ServiceControl" is
  // "supervisor", so the console runs the four services itself instead of asking systemd.
  std::string serviceProgram;
};

// The remote-control password of the demo terminals, as the simulated viewer (bin/vxrc) checks it: demo material.
inline constexpr const char* demoViewerPassword = "vxdemo";

// The versions the installation holds, newest last.
inline constexpr const char* demoVersions[] = {"6.2.79", "7.1.15"};

// The one demo terminal whose configuration its version's plug-in refuses (it holds an option of the other
// version); every other demo configuration fits its version.
inline constexpr std::uint32_t demoIncompatibleTerminal = 10;

// The outside programs and boot files the boot media makers find in the bin folder (links of these names), and
// where Debian installs them (scripts/install-deps).
struct bootToolLink {
  const char* name;
  const char* target;
};
inline constexpr bootToolLink bootToolLinks[] = {
    {"syslinux", "/usr/bin/syslinux"},
    {"mkisofs", "/usr/bin/genisoimage"},
    {"isohybrid", "/usr/bin/isohybrid"},
    {"mdir", "/usr/bin/mdir"},
    {"mdel", "/usr/bin/mdel"},
    {"mdeltree", "/usr/bin/mdeltree"},
    {"mattrib", "/usr/bin/mattrib"},
    {"mcopy", "/usr/bin/mcopy"},
    {"mkfs.fat", "/usr/sbin/mkfs.fat"},
    {"mbr.bin", "/usr/lib/syslinux/mbr/mbr.bin"},
    {"isolinux49.bin", "/usr/lib/ISOLINUX/isolinux.bin"},
    {"ldlinux.c32", "/usr/lib/syslinux/modules/bios/ldlinux.c32"},
};

// False with a message in *error when something could not be written. Writes the hives through the
// registry layer with VARNEX_REGISTRY pointed at the new hives for the time of the call.
bool buildDemoInstall(const demoInstallOptions& options, std::string* error);

// The MAC of demo terminal i (0-based): 00:1A:2B and the three low bytes of i.
void demoTerminalMAC(std::uint32_t index, std::uint8_t (&out)[6]);

// The skin and documentation folders the build lays out (<build>/skin/, <build>/docs/), or "" when the
// build has none; the demo installation takes them unless told otherwise.
std::string builtSkinFolder();
std::string builtDocsFolder();

// The build folder a program of the build runs from, "<build>/" (the program standing in <build>/tools/,
// <build>/bench/ ...), or "" when the program's own path cannot be read. The plug-ins (<build>/plugins/) and
// the tools are found from it.
std::string buildFolder();
