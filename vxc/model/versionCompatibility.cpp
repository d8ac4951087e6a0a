/*
 * Walks a configuration and asks each part's validate whether the version accepts it: the common
 * options, then the templates, then the connection entries of both monitors. A refusal turns the
 * result false but does not end the walk, so the lists handed back are complete.
 */
#include "vxc/model/versionCompatibility.h"

#include "common/configFile.h"
#include "vxc/model/GUIConfigFile.h"

bool checkConnectionAgainstVersion(const connectionEntry& entry, const specRecord* spec, bool& fileFits,
                                   incompatibleOptions* refused) {
  bool fits = true;
  // An entry without a connection file is judged by its own corrections alone.
  if (entry.connection && !entry.connection->validate(spec, nullptr)) {
    fits = false;
    fileFits = false;
  }
  // Always run, so the corrections are itemised even when the file already failed.
  const bool ownFit = entry.options.validate(spec, refused);
  return fits && ownFit;
}

bool GUIConfigFile::checkVersionCompatibility(const specRecord* spec, incompatibleOptions* ownOptions,
                                              std::vector<GUITemplatesFile*>* rejectedTemplates,
                                              std::vector<incompatibleConnection>* rejectedConnections) const {
  // Without a version there is nothing to check against; earlier findings stay for the caller.
  if (!spec) return true;
  if (ownOptions) ownOptions->clear();
  if (rejectedTemplates) rejectedTemplates->clear();
  if (rejectedConnections) rejectedConnections->clear();

  bool result = options.validate(spec, ownOptions);

  for (std::uint32_t i = 0; i < resolvedTemplates.count; ++i) {
    GUITemplatesFile* t = resolvedTemplates.item[i];
    // An empty slot is passed over and does not count as a refusal.
    if (!t || t->validate(spec, nullptr)) continue;
    result = false;
    if (rejectedTemplates) rejectedTemplates->push_back(t);
  }

  for (const bool monitor2 : {false, true}) {
    const screenList& list = screens(monitor2);
    for (std::uint32_t s = 0; s < list.count; ++s) {
      const screen* sc = list.item[s];
      if (!sc) continue;
      for (std::uint32_t c = 0; c < sc->connections.count; ++c) {
        const connectionEntry* entry = sc->connections.item[c];
        if (!entry) continue;
        // Made anew for each entry, because the check below only ever clears the file flag and
        // never sets it back to true.
        incompatibleConnection finding;
        // The indexes count empty slots too: with a null at 0 and a refused entry at 1,
        // connectionIndex is 1.
        finding.screenIndex = s;
        finding.connectionIndex = c;
        finding.monitor2 = monitor2;
        if (checkConnectionAgainstVersion(*entry, spec, finding.connectionFileFits, &finding.options)) continue;
        result = false;
        if (rejectedConnections) rejectedConnections->push_back(finding);
      }
    }
  }
  return result;
}
