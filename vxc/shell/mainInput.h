// The mouse and the keys of the main window: what a drop of a dragged list item means, double clicks on the
// editor's lists, the list splitter, the context of the secondary button, and Enter, Ctrl+S and Ctrl+Z.
#pragma once

#include <cstdint>
#include <string>

#include "platform/htmlayout/htmlayout_behavior.hpp"
#include "platform/htmlayout/htmlayout_dom.hpp"

// The dragged item whose file is to be deleted, kept for the delete messages (their handler releases it).
extern htmlayout::dom::element droppedElement;
// The screen (-1 none) and the connection file (empty none) under the pointer at the last use of the
// secondary button; the context menus of the screens read them.
extern std::int32_t menuScreenIndex;
extern std::u16string menuConnectionFile;

bool mainOnMouse(MOUSE_PARAMS& p);
bool mainOnKey(KEY_PARAMS& p);
