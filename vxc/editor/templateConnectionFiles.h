// Template and connection files as the terminal editor handles them: the connection source lists, new
// files under a checked name, copies, editing in the option editor window, and deletion, which takes every
// reference to the file out of every terminal's configuration first.
#pragma once

#include "platform/htmlayout/htmlayout_dom.hpp"

void buildConnectionSourceList(bool monitor2);
void newTemplateFile();
void editOrCopyTemplateFile(htmlayout::dom::element owner);
// terminalList: the item stands in the terminal's own template list, where the template is only shown.
void showTemplateFile(htmlayout::dom::element owner, bool terminalList);
void newConnectionFile();
void copyConnectionFile(htmlayout::dom::element owner);
void editConnectionFile(htmlayout::dom::element owner);
// True when the user confirmed the deletion of the item's file.
bool confirmTemplateDelete(htmlayout::dom::element item);
bool confirmConnectionDelete(htmlayout::dom::element item);
// A terminal whose configuration cannot be saved without the file keeps it: the file and its registration
// then stay, and the user is told which terminals held it.
void deleteTemplateFile(htmlayout::dom::element item);
void deleteConnectionFile(htmlayout::dom::element item);
void removeTemplateSource(htmlayout::dom::element owner);
void removeConnectionSource(htmlayout::dom::element owner);
