// The dialog that shows what a version of the terminal system would refuse in a configuration and offers to
// delete it. Its findings live for the whole run: one sequence of refused templates and one of refused
// connection entries, refilled by every check and emptied once the dialog has listed and handled them.
#pragma once

#include <vector>

#include "vxc/versionCompatibility.h"

class GUIConfigFile;
class GUITemplatesFile;
struct specRecord;

class incompatibleVersionDlg {
 public:
  // The templates are the registered objects (not owned); the records are the dialog's own.
  static std::vector<GUITemplatesFile*>& rejectedTemplates();
  static std::vector<incompatibleConnection>& rejectedConnections();

  // Checks the configuration against the version into the dialog's sequences and `ownOptions`; true when
  // everything fits. Without a version it answers true and leaves earlier findings as they are.
  static bool check(const GUIConfigFile& config, const specRecord* spec, incompatibleOptions& ownOptions);
  // Drops the findings (the templates stay registered).
  static void clearFindings();
};
