// The boot media's text files and the boot media writers (the bootable USB disk or SD card, and the USB
// image). The text files are written under wizard().targetRoot; the writers stage the medium's tree in a
// private temporary folder and then commit it to the disk or turn it into the image.
#pragma once

#include <string>

#include "common/MAC.h"
#include "platform/htmlayout/htmlayout_dom.hpp"

class fstream;

// ---- the medium's text files ----
bool writeMediaConfigs(const std::u16string& versionFolder);
bool writeNetworkKeys(fstream& stream, const htmlayout::dom::element& root);
bool writeWifiMedia(fstream& stream, const htmlayout::dom::element& root);
bool writeConfigSourceKeys(fstream& stream, const htmlayout::dom::element& root);
bool writeSetupPassword(const htmlayout::dom::element& root);
bool writeConfigFiles(const htmlayout::dom::element& root);
bool writeSyslinuxCfg();
bool writeIsolinuxCfg();
bool writeInstallReadme();
bool writePiConfigTxt(const htmlayout::dom::element& root);
bool writePiCmdline();
bool exportTerminalConfig(const MAC& mac, const std::u16string& path);
// A regular file, also behind a symbolic link (the bin folder links its tools and boot files).
bool regularFileAt(const std::u16string& path);
// Copies a file to a path that must not exist yet; false (errno set) otherwise.
bool copyFileNoOverwrite(const std::u16string& from, const std::u16string& to);

// ---- the writers ----
bool writeBootMedia();
bool makeISOImage();
// Copies every file (no subfolders) of the version's "packages" folder into root's new "packages" folder.
bool copyPackages(const std::u16string& versionFolder, const std::u16string& root);
// Copies the version's "pi2\localboot" tree, subfolders included, into root.
bool copyPiBootFiles(const std::u16string& versionFolder, const std::u16string& root);
