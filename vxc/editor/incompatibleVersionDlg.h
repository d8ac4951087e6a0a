// The dialog that shows what a version of the terminal system would refuse in the options under edit (or in
// a whole configuration) and lets the user delete it, pick another version or abandon the editing. Its
// findings live for the whole run: one sequence of refused templates and one of refused connection entries,
// refilled by every check.
#pragma once

#include "vxc/model/versionCompatibility.h"

#include <vector>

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

// What the dialog ended with.
enum incompatibleVersionResult : int {
  versionFits = 0,          // nothing is refused: no window was shown
  versionChosen = 1,        // the user chose a version that fits, or none; *chosen holds it
  versionItemsDeleted = 2,  // the refused options (templates, connections) were deleted
  versionAbandoned = 3,     // the user abandoned the editing, or the dialog could not be shown
};

// Tests the option editor's working list (or its configuration, when one is kept in step) against *chosen.
// When something is refused the modal dialog runs; afterwards the editor's working list holds the dialog's
// copy (what remains after a deletion).
int incompatibleVersionDlg(const specRecord** chosen);
