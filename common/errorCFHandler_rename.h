// What happens to a configuration file that fails: on loading, a file whose text does not parse is set aside
// as NAME.broken with the error written at its top, so the console shows it to the user and no service or
// terminal reads it again; on saving, the failure is only logged (the writer never leaves a half file).
#pragma once

class errorCFHandler_rename {
 public:
  // Sets the file aside and writes "# " + message at the top of the ".broken" file; logs; always false.
  static bool onLoadError(const char16_t* path, const char16_t* message);
  // Logs "File: %s, error: %s." and reports; always false. Nothing is moved or rewritten.
  static bool onSaveError(const char16_t* path, const char16_t* message);
  // A file that could not be opened or read at all (missing, or held by a writer) is no broken file: it
  // is logged like a save failure and left where it is; always false.
  static bool onOpenError(const char16_t* path, const char16_t* message);

  // Renames an existing file to path + ".broken" (never over an existing one) and logs
  // "WARNING! Set broken file %s.".
  static void setBroken(const char16_t* path);
  // Puts "# " + message + CRLF CRLF in front of the text of path + ".broken", which is rewritten whole as
  // UTF-16LE without a mark (its first unit "#" makes readers take it as UTF-16 again).
  static bool rewriteBroken(const char16_t* path, const char16_t* message);

  // path + ".broken" into dst (260 units), cut to 259 units.
  static void brokenPath(const char16_t* path, char16_t* dst);
};
