// Where the value of an option comes from, as the option editor tells the user, and the texts it shows for
// each place. The look-ups themselves are members of GUIConfigFile.
#pragma once

#include "common/stroka.h"

enum valueSourceCode : int {
  valueFromDefault = 0,     // the version's default value
  valueFromGeneral = 1,     // the general template "all"
  valueFromTemplate = 2,    // a template of the terminal; source name: the template
  valueFromConnection = 3,  // a connection file; source name: the file
  valueFromCorrection = 4,  // a correcting option of the selected entry; source name: its connection file
  valueFromTerminal = 5,    // the terminal's own configuration
  valueFromNowhere = 6,     // the selection addresses no entry
};

// "Шаблон NAME", "Соединение NAME", ... ; an empty text for a code outside 0..5. The narrow name is widened
// byte by byte and at most its first 63 characters are used.
stroka<char16_t> valueSourceText(int code, const char* sourceName);
