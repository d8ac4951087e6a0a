// The screens and connections of the terminal editor's two workplace tabs: the panels, the screens areas
// rendered from the current terminal's configuration, and the commands that change them. Monitor 2's
// elements carry the ids and classes of monitor 1's with the prefix "M2_"; `editingMonitor2` picks the one a
// command works on.
#pragma once

#include "platform/htmlayout/htmlayout_dom.hpp"

#include <cstdint>
#include <string>

class connectionEntry;
class screen;

std::u16string buildScreensPanel(bool monitor2);
std::u16string buildWorkplace1Panel();
std::u16string buildWorkplace2Panel();

void buildScreensArea(bool monitor2);
std::string renderScreenConnections(const screen* s, int screenIndex, bool monitor2);
std::string renderScreenConnection(const connectionEntry& entry, const char* extraAttributes, bool monitor2);

void markScreensModified();
void addScreen();
void removeScreen(htmlayout::dom::element owner);
void removeConnectionFromScreen(htmlayout::dom::element owner);
void addManualConnection(htmlayout::dom::element owner);
void editConnectionCorrection(htmlayout::dom::element owner);
void addConnectionToScreen(const std::u16string& name, int screenIndex);
// The screen (-1 none) and the connection file (empty none) under the pointer at the last use of the
// secondary button (the main window's input records them); the two menu commands below read them.
extern std::int32_t menuScreenIndex;
extern std::u16string menuConnectionFile;
void addConnectionFromMenu(htmlayout::dom::element item);
void addConnectionToScreenFromMenu(htmlayout::dom::element item);
// The page is the working copy while the user drags; this takes it back into the configuration. Every item
// is renumbered, so a second run without a page change changes nothing.
void syncScreensFromPage();
void refreshScreens();

// The screen (0 to 3) and the connection file under an element of the workplace panes.
bool screenIndexAt(std::int32_t& index, htmlayout::dom::element e);
bool sourceConnectionFileAt(std::u16string& file, htmlayout::dom::element e);
bool readScreenConnectionAttrs(std::int32_t& entryIndex, std::int32_t& screenIndex, htmlayout::dom::element e);
