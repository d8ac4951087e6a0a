// What a version of the terminal system would refuse in a terminal's configuration: the check behind the
// incompatible-version dialog and the editors' test of a configuration text.
//
// GUIConfigFile::checkVersionCompatibility sorts the refused options of the common part into an
// incompatibleOptions, lists whole templates that do not fit (their options are not itemised), and makes one
// incompatibleConnection per connection entry whose file or corrections do not fit.
#pragma once

#include "common/optionList.h"

#include <cstdint>

class connectionEntry;
struct specRecord;

struct incompatibleConnection {
  std::uint32_t screenIndex = 0;      // within its monitor, from 0
  std::uint32_t connectionIndex = 0;  // within the screen, from 0
  bool connectionFileFits = true;     // false when an option of the entry's connection file is refused
  bool monitor2 = false;
  incompatibleOptions options{optionScopeConnection};  // the entry's own corrections that are refused
};

// True when the entry's connection file (when it has one) and its own corrections fit the version. A refused
// file clears fileFits; the refused corrections go into `refused` when it is given.
bool checkConnectionAgainstVersion(const connectionEntry& entry, const specRecord* spec, bool& fileFits,
                                   incompatibleOptions* refused);
