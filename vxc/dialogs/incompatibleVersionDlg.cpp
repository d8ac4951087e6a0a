/*
 * Keeps both sequences of findings as function-local statics, created on first use and shared by
 * all callers through references; the check hands their addresses to the configuration to fill,
 * and clearing empties the two together.
 */
#include "vxc/dialogs/incompatibleVersionDlg.h"

#include "vxc/GUIConfigFile.h"

std::vector<GUITemplatesFile*>& incompatibleVersionDlg::rejectedTemplates() {
  static std::vector<GUITemplatesFile*> templates;
  return templates;
}

std::vector<incompatibleConnection>& incompatibleVersionDlg::rejectedConnections() {
  static std::vector<incompatibleConnection> connections;
  return connections;
}

bool incompatibleVersionDlg::check(const GUIConfigFile& config, const specRecord* spec,
                                   incompatibleOptions& ownOptions) {
  return config.checkVersionCompatibility(spec, &ownOptions, &rejectedTemplates(), &rejectedConnections());
}

void incompatibleVersionDlg::clearFindings() {
  rejectedTemplates().clear();
  rejectedConnections().clear();
}
