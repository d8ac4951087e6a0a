// The page functions the console hands to version plug-ins (specHostApi), over the page engine, and the
// translation of engine events and handles into the plug-in interface's own records.
#pragma once

#include "common/specABI.h"
#include "platform/htmlayout/htmlayout.h"

// The table to pass to specLoad::setHost at start-up; it lives for the whole run.
const specHostApi* specPageHost();

inline specElement toSpecElement(HELEMENT he) { return reinterpret_cast<specElement>(he); }
inline HELEMENT fromSpecElement(specElement e) { return reinterpret_cast<HELEMENT>(e); }

// A behavior event as a plug-in receives it: the event code without its phase flags.
specEvent specEventFrom(const BEHAVIOR_EVENT_PARAMS& params);
