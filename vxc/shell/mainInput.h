// The mouse and the keys of the main window: what a drop of a dragged list item means, double clicks on the
// editor's lists, the list splitter, the context of the secondary button, and Enter, Ctrl+S and Ctrl+Z.
#pragma once

#include "platform/htmlayout/htmlayout_behavior.hpp"
#include "platform/htmlayout/htmlayout_dom.hpp"

#include <cstdint>
#include <string>

// The dragged item whose file is to be deleted, kept for the delete messages (their handler releases it).
extern htmlayout::dom::element droppedElement;

bool mainOnMouse(MOUSE_PARAMS& p);
bool mainOnKey(KEY_PARAMS& p);
