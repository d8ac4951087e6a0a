// The video tab of the terminal editor. The version's plug-in draws the pane, handles its events, turns it
// back into option values and reads the terminal's mode list; the console fills it, finds changes by
// comparing the page with the configuration, and saves it into the configuration or a new template.
#pragma once

#include "platform/htmlayout/htmlayout.h"
#include "platform/htmlayout/htmlayout_dom.hpp"

#include <string>

void showVideoPane();
bool isVideoPaneModified();
// The inner text of i#NAME_result inside the container; empty (reported) when missing.
std::u16string videoResultText(const char* option, htmlayout::dom::element container);
// False when nothing was saved or "config.vxc" could not be written.
bool saveVideoSettings();
// False when nothing was made: no values, the name dialog cancelled, or the template file not written.
bool saveVideoToTemplate();
void askTerminalVideoModes(htmlayout::dom::element clicked);
void markVideoModified(bool on);
bool onVideoScriptEvent(BEHAVIOR_EVENT_PARAMS& p);
