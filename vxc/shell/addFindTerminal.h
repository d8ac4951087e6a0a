// The dialogs "Добавить терминал" and "Найти терминал": one form of MAC, IP, host name and comment. The add
// dialog makes a terminal that has not announced itself yet; the find dialog selects a listed one.
#pragma once

class terminal;

// The terminal the user added, already in the tables and the list; null when none was added.
terminal* addTerminalDialog();
void findTerminalDialog();
// The list's "add" action: after the save question, the add dialog; the new terminal becomes current.
void addTerminal();
