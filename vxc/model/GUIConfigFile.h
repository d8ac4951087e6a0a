// A terminal's configuration as the console edits it: the parsed file with every template and connection
// name resolved to its registered object, and the time of its file's last load or save.
//
// Between a load and a save the name lists may be stale (an editor may rename a template or connection
// object); the resolved pointers are what counts, and saving or flattening writes the names back first.
#pragma once

#include "common/CLSI.h"
#include "common/configFile.h"
#include "common/stroka.h"
#include "common/vxvector.h"

#include <cstdint>
#include <vector>

struct specRecord;
struct incompatibleConnection;
struct optionEditorSelection;

// The second monitor's mode, by the numbers the video plug-ins take and give.
enum secondMonitorModeNumber : std::int32_t {
  noSecondMonitor = 0,
  secondMonitorExtendsDesktop = 1,
  secondMonitorSeparateSession = 2,
};

class GUIConfigFile : public configFile {
 public:
  using templateList = fixedArray<GUITemplatesFile*, 100>;

  GUIConfigFile();  // one empty monitor-1 screen, file time = now
  GUIConfigFile(const GUIConfigFile& other);
  GUIConfigFile& operator=(const GUIConfigFile& other) {
    assign(other);
    return *this;
  }
  ~GUIConfigFile() override = default;

  // Everything: the parsed part, the resolved templates (same objects) and the file time.
  void assign(const GUIConfigFile& other);
  // Only the parsed part: options, template names and the screens of both monitors.
  void assignBase(const configFile& other);

  // Reads and resolves. A file whose own text fails is set aside as ".broken" with the error on its first line;
  // false. A file that names a template or connection that is not registered is left as it is: the fault is
  // the shared file's, and the file loads again once that one is back; false, with the error text (as
  // resolveTemplates and resolveConnections give it) in `unresolved` when that is given.
  bool load(const char16_t* path, const specRecord* spec, stroka<char16_t>* unresolved = nullptr);
  // Empty on success, else "Template not found: NAME" (the templates found before it stay resolved).
  stroka<char16_t> resolveTemplates();
  // Empty on success, else "Connection not found: NAME"; unnamed entries are skipped.
  stroka<char16_t> resolveConnections(bool monitor2);
  bool rebuildTemplateNames();
  bool rebuildConnectionNames(bool monitor2);

  bool save(const char16_t* path);
  bool flatten();

  // FILETIME: 100-nanosecond intervals since 1 January 1601 UTC.
  std::uint64_t fileTime() const { return fileTimeValue; }
  void setFileTime(std::uint64_t t) { fileTimeValue = t; }
  static std::uint64_t now();

  // Nothing of its own: no own option, no resolved template, no monitor-2 screen, and monitor 1 without a
  // screen or with one empty screen.
  bool isEmpty() const;
  // No second monitor or one that extends the desktop: no monitor-2 screens; any other mode: one empty monitor-2
  // screen when it has none.
  void setSecondMonitorMode(secondMonitorModeNumber mode);

  // What the terminal gets for an option and where it comes from (effectiveValues.h has the source codes).
  stroka<char16_t> effectiveValue(const char* key, const specRecord* spec) const;
  int valueSource(const char* key, stroka<char16_t>& value, stroka<char>& sourceName, const specRecord* spec) const;
  // The same for the option editor's selection: its configuration, version, monitor and entry.
  static stroka<char16_t> valueForSelection(const char* key, const optionEditorSelection& selection);
  static int valueSourceForSelection(const char* key, stroka<char16_t>& value, stroka<char>& sourceName,
                                     const optionEditorSelection& selection);
  // Set in the own options, a resolved template or the general template (version defaults do not count).
  bool resolveOption(const char* key) const;
  // A separate session when monitor 2 has screens; one that extends the desktop when "M2_display" is set
  // somewhere; else none.
  secondMonitorModeNumber secondMonitorMode() const;

  // True when everything fits the version (always without one). Each output that is given is emptied
  // first and then gets what the version refuses (versionCompatibility.h).
  bool checkVersionCompatibility(const specRecord* spec, incompatibleOptions* ownOptions,
                                 std::vector<GUITemplatesFile*>* rejectedTemplates,
                                 std::vector<incompatibleConnection>* rejectedConnections) const;

  templateList resolvedTemplates;

 private:
  std::uint64_t fileTimeValue;
};
