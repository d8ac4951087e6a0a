// Loading what the console shows, before the main window exists: versions and plug-ins, the boot type,
// the DHCP defaults, groups, connections, templates and one terminal object per terminal folder.
#pragma once

#include "common/MAC.h"
#include "common/dirEnum.h"

#include <cstdint>
#include <vector>

class terminal;
struct groupRecord;

// The terminal folders: names of six hex pairs joined by "." (either case); the MAC of the last accepted one.
class terminalsDirEnum : public dirEnum {
 public:
  explicit terminalsDirEnum(const char16_t* folder);
  bool accept() override;
  const MAC& mac() const { return parsed; }
  // The name is the canonical one ("00.1A.2B.3C.4D.5E").
  bool isCanonicalName() const;

 private:
  MAC parsed;
};

// Every step in order; no result stops the start-up.
void loadEverything();

void loadTerminals();
void loadTerminal(terminal* t);
void reloadTerminalFacts(terminal* t);
void updateTerminalSpec(terminal* t);
void loadTerminalFacts(terminal* t);
// A configuration that names a template or connection the console does not have is held, its file kept as it
// is (terminal::configHold); its loading registers such a file again first when it is back on disk.
void loadTerminalDir(terminal* t);
// Loads every held configuration again; the terminals whose configuration loaded now.
std::vector<terminal*> reloadHeldConfigs();
bool addTerminalByMAC(const MAC& mac);
bool addTerminalByDirName(const char16_t* name);
void loadGroups();
void ensureGroupFolders();
void ensureEmptyConfig(const char16_t* path);

// kind 1 templates, 2 connections; any other kind does nothing.
void loadConfigFiles(int kind);
inline void loadConnections() { loadConfigFiles(2); }
void loadTemplates();

// Takes every terminal out of the tables and deletes it, and empties the registries and the general
// template: what a second loading in one process needs first.
void unloadEverything();
