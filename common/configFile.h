// A terminal's configuration ("config.vxc") in memory: common options, the templates it draws options from,
// and up to four screens per monitor (monitor 1, and monitor 2 whose lines carry the "M2_" prefix), each a
// list of connections with the options that correct them.
//
// The file is the text configuration format; its structure lines are "template NAME", "first screen
// [hidden]", "next screen [hidden]", "connection NAME" and "M2_next screen [hidden]". Every other line is an
// option of the common part or, after the common part has ended, of the connection being read.
#pragma once

#include "common/optionList.h"
#include "common/stroka.h"
#include "common/textConfigFile.h"
#include "common/vxvector.h"

#include <cstdint>

class GUIConnectionsFile;
struct optionDescriptor;
struct specRecord;

// One "connection" line of a screen and the options that correct its connection file.
class connectionEntry {
 public:
  connectionEntry();
  explicit connectionEntry(const char* name);
  connectionEntry(const connectionEntry& other);  // the resolved file is shared, not copied
  connectionEntry& operator=(const connectionEntry& other);
  void assign(const connectionEntry& other) { *this = other; }

  // The entry's own option, else its connection file's (when resolved); null when neither has it.
  const option* findOption(const char* key) const;
  // Own "displayName", else the connection file's display name, else the entry's name, else "Connection".
  stroka<char16_t> displayName() const;

  void setOptions(const optionList& list);
  bool setOption(const char* key, const char16_t* value, const specRecord* spec);
  bool removeOption(const char* key);

  stroka<char> name;                         // a connection file's name; may be empty
  GUIConnectionsFile* connection = nullptr;  // resolved file, not owned
  optionList options;                        // scope 2
};

class screen {
 public:
  screen() = default;
  screen(const screen& other);
  screen& operator=(const screen& other);

  void clearConnections() { connections.deleteAll(); }

  vxvector<connectionEntry, 42> connections;
  bool hidden = false;
};

using screenList = vxvector<screen, 4>;

class configFile : public CL, public CS {
 public:
  configFile();
  configFile(const configFile& other);
  configFile& operator=(const configFile& other);
  ~configFile() override;

  // Reads the file into this (newly constructed) object and normalises it. A file whose text fails is set
  // aside as ".broken"; a file that cannot be opened is left alone. False on both.
  bool load(const char16_t* path, const specRecord* spec);
  bool onLine(const char* key, const char16_t* value, const specRecord* spec) override;
  // Monitor 1 gets a screen when it has none; every screen of both monitors gets at least one entry.
  void normalize();
  // Writes the whole file at once, with the old file's comments where they stood (configSaver): the old file
  // stays as it was when anything fails.
  bool save(const char16_t* path);
  // Folds the general template, the named templates (later ones win) and the own options into the own
  // options, and every connection file's options under its entry's corrections. False and unchanged when a
  // template name is not registered.
  bool flatten();

  screenList& screens(bool monitor2) { return monitor2 ? screensM2 : screensM1; }
  const screenList& screens(bool monitor2) const { return monitor2 ? screensM2 : screensM1; }
  bool addScreen(bool monitor2);
  void removeLastScreen(bool monitor2);
  bool removeScreenAt(std::uint32_t index, bool monitor2);
  screen* getRecord(int index, bool monitor2) const;
  bool setRecord(int index, const screen& source, bool monitor2);

  // Takes ownership of a name made with vxNew; the 101st is refused (the caller keeps it).
  bool addTemplateName(stroka<char>* name);
  bool addTemplateName(const char* name);
  void clearTemplateNames() { templateNames.deleteAll(); }

  // screenIndex and connectionIndex both -1 address the common options, else one connection entry.
  void setOptions(const optionList& list, int screenIndex, int connectionIndex, bool monitor2);
  bool setOption(const char* key, const char16_t* value, const specRecord* spec, int screenIndex, int connectionIndex,
                 bool monitor2);
  bool removeOption(const char* key, int screenIndex, int connectionIndex, bool monitor2);
  const char16_t* getOption(const char* key, int screenIndex, int connectionIndex, bool monitor2) const;
  const char16_t* commonValue(const char* key) const;

  bool isScreenHidden(int index, bool monitor2) const;
  void setScreenHidden(int index, bool hidden, bool monitor2);
  bool screenHasSeveralConnections(int index, bool monitor2) const;
  // No entry, or one entry without a resolved connection file and without own options.
  bool isScreenEmpty(int index, bool monitor2) const;
  bool screenListIsEmpty(int index, bool monitor2) const { return isScreenEmpty(index, monitor2); }
  // No own options, no template names, no monitor-2 screen, and monitor 1 without a screen or with one
  // empty screen.
  bool isEmpty() const;

  optionList options;  // scope 1
  vxvector<stroka<char>, 100> templateNames;
  screenList screensM1;
  screenList screensM2;

 protected:
  // The entry that option lines after the common part belong to: the last entry of the last screen of the
  // monitor being read, made when that screen has none yet.
  connectionEntry* currentConnection();
  connectionEntry* addressedEntry(int screenIndex, int connectionIndex, bool monitor2, int reportLine) const;
  bool parseScreenWord(const char16_t* value, screen& target);
  // The lines of the file's own structure, one reader each: an option the version's table describes, a
  // template name, a screen of monitor 1 ("first", "next"), a connection entry, a screen of monitor 2.
  bool readSpecOption(const optionDescriptor& d, const char16_t* value, const specRecord* spec);
  bool readTemplateName(const char16_t* value);
  bool readFirstScreen(const char16_t* value);
  bool readNextScreen(const char16_t* value);
  bool readConnectionName(const char16_t* value);
  bool readMonitor2Screen(const char16_t* value);
  void mergeConnectionFiles();

  bool pastCommon = false;
  bool onMonitor2 = false;
};
