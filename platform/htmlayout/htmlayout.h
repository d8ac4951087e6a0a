// The page engine's flat interface: element handles, states, event records, host notifications and the
// calls that pages, dialogs and version plug-ins make. C linkage, so plug-ins built apart can call it.
//
// Handles: an HELEMENT stays valid while the element is in a document or while somebody holds a reference
// (HTMLayout_UseElement). Getters hand out handles without taking a reference; a caller that keeps one
// across a change of the page takes its own. A created element comes with one reference for the caller.
#ifndef VX_HTMLAYOUT_H
#define VX_HTMLAYOUT_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>
#ifndef __cplusplus
#include <uchar.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Window handle of the message layer. The engine keys a page by it and never dereferences it.
#ifndef VX_HWND_DEFINED
#define VX_HWND_DEFINED
typedef struct HWND__* HWND;
#endif

// An element handle: an opaque value that the engine checks on every call. A handle of an element that no
// longer exists gets HLDOM_INVALID_HANDLE, even when a new element took the old one's memory.
typedef struct HELEMENT__* HELEMENT;
typedef char16_t HLCHAR;

typedef struct HL_POINT {
  int x, y;
} HL_POINT;
typedef struct HL_RECT {
  int left, top, right, bottom;
} HL_RECT;

typedef enum HLDOM_RESULT {
  HLDOM_OK = 0,
  HLDOM_INVALID_HWND = 1,
  HLDOM_INVALID_HANDLE = 2,
  HLDOM_PASSIVE_HANDLE = 3,  // the element was deleted from its page; only reference counting still works
  HLDOM_INVALID_PARAMETER = 4,
  HLDOM_OPERATION_FAILED = 5,
  HLDOM_OK_NOT_HANDLED = -1
} HLDOM_RESULT;

// ---- element states ----
enum ELEMENT_STATE_BITS {
  STATE_LINK = 0x00000001,
  STATE_HOVER = 0x00000002,
  STATE_ACTIVE = 0x00000004,
  STATE_FOCUS = 0x00000008,
  STATE_VISITED = 0x00000010,
  STATE_CURRENT = 0x00000020,
  STATE_CHECKED = 0x00000040,
  STATE_DISABLED = 0x00000080,
  STATE_READONLY = 0x00000100,
  STATE_EXPANDED = 0x00000200,
  STATE_COLLAPSED = 0x00000400,
  STATE_INCOMPLETE = 0x00000800,
  STATE_FOCUSABLE = 0x00002000,
  STATE_EMPTY = 0x00040000,
  STATE_BUSY = 0x00080000,
  STATE_DRAG_OVER = 0x00100000,
  STATE_DROP_TARGET = 0x00200000,
  STATE_MOVING = 0x00400000,
  STATE_DRAG_SOURCE = 0x01000000,
  STATE_PRESSED = 0x04000000,
  STATE_POPUP = 0x08000000,
};

// ---- event groups (subscription bits) ----
enum EVENT_GROUPS {
  HANDLE_INITIALIZATION = 0x0000,
  HANDLE_MOUSE = 0x0001,
  HANDLE_KEY = 0x0002,
  HANDLE_FOCUS = 0x0004,
  HANDLE_SCROLL = 0x0008,
  HANDLE_TIMER = 0x0010,
  HANDLE_SIZE = 0x0020,
  HANDLE_DRAW = 0x0040,
  HANDLE_DATA_ARRIVED = 0x0080,
  HANDLE_BEHAVIOR_EVENT = 0x0100,
  HANDLE_METHOD_CALL = 0x0200,
  HANDLE_ALL = 0xFFFF,
  DISABLE_INITIALIZATION = 0x80000000
};

// Phase and outcome flags or-ed into an event code. A handler that compares the code as a whole sees only
// the bubbling, not yet handled copy.
enum EVENT_PHASE_FLAGS { BUBBLING = 0, SINKING = 0x08000, HANDLED = 0x10000 };

// ---- mouse ----
enum MOUSE_EVENTS {
  MOUSE_ENTER = 0,
  MOUSE_LEAVE = 1,
  MOUSE_MOVE = 2,
  MOUSE_UP = 3,
  MOUSE_DOWN = 4,
  MOUSE_DCLICK = 5,
  MOUSE_WHEEL = 6,
  MOUSE_TICK = 7,
  MOUSE_IDLE = 8,
  DROP = 9,
  DRAG_ENTER = 0xA,
  DRAG_LEAVE = 0xB,
  DRAG_REQUEST = 0xC,
  MOUSE_CLICK = 0xFF,
  DRAGGING = 0x100  // flag: the event happens while an element is being dragged
};
enum MOUSE_BUTTONS { MAIN_MOUSE_BUTTON = 1, PROP_MOUSE_BUTTON = 2, MIDDLE_MOUSE_BUTTON = 4 };
enum KEYBOARD_STATES { CONTROL_KEY_PRESSED = 0x1, SHIFT_KEY_PRESSED = 0x2, ALT_KEY_PRESSED = 0x4 };
enum DRAGGING_TYPE { NO_DRAGGING = 0, DRAGGING_MOVE = 1, DRAGGING_COPY = 2 };

typedef struct MOUSE_PARAMS {
  unsigned cmd;  // MOUSE_EVENTS | phase flags
  HELEMENT target;
  HL_POINT pos;  // target-relative
  HL_POINT pos_document;
  unsigned button_state;   // MOUSE_BUTTONS
  unsigned alt_state;      // KEYBOARD_STATES
  int wheel_delta;         // MOUSE_WHEEL: positive is away from the user (scroll up)
  HELEMENT dragging;       // the dragged element while DRAGGING is set
  unsigned dragging_mode;  // DRAGGING_TYPE
} MOUSE_PARAMS;

// ---- keys ----
enum KEY_EVENTS { KEY_DOWN = 0, KEY_UP = 1, KEY_CHAR = 2 };
typedef struct KEY_PARAMS {
  unsigned cmd;  // KEY_EVENTS | phase flags
  HELEMENT target;
  unsigned key_code;   // virtual key code for KEY_DOWN/KEY_UP, UTF-16 unit for KEY_CHAR
  unsigned alt_state;  // KEYBOARD_STATES
} KEY_PARAMS;

// ---- focus ----
enum FOCUS_EVENTS { FOCUS_LOST = 0, FOCUS_GOT = 1 };
typedef struct FOCUS_PARAMS {
  unsigned cmd;
  HELEMENT target;
  bool by_mouse_click;
  bool cancel;
} FOCUS_PARAMS;

// ---- scroll ----
enum SCROLL_EVENTS {
  SCROLL_HOME = 0,
  SCROLL_END = 1,
  SCROLL_STEP_PLUS = 2,
  SCROLL_STEP_MINUS = 3,
  SCROLL_PAGE_PLUS = 4,
  SCROLL_PAGE_MINUS = 5,
  SCROLL_POS = 6,
  SCROLL_SLIDER_RELEASED = 7
};
typedef struct SCROLL_PARAMS {
  unsigned cmd;     // SCROLL_EVENTS | phase flags
  HELEMENT target;  // the scrollbar or scrolled element
  int pos;          // SCROLL_POS: the new position
  bool vertical;
} SCROLL_PARAMS;

// ---- timers ----
typedef struct TIMER_PARAMS {
  uintptr_t timerId;
} TIMER_PARAMS;

// ---- initialization (behavior attached to / detached from an element) ----
enum INITIALIZATION_EVENTS { BEHAVIOR_DETACH = 0, BEHAVIOR_ATTACH = 1 };
typedef struct INITIALIZATION_PARAMS {
  unsigned cmd;
} INITIALIZATION_PARAMS;

// ---- behavior events ----
enum BEHAVIOR_EVENTS {
  BUTTON_CLICK = 0,
  BUTTON_PRESS = 1,
  BUTTON_STATE_CHANGED = 2,
  EDIT_VALUE_CHANGING = 3,
  EDIT_VALUE_CHANGED = 4,
  SELECT_SELECTION_CHANGED = 5,
  SELECT_STATE_CHANGED = 6,
  POPUP_REQUEST = 7,
  POPUP_READY = 8,
  POPUP_DISMISSED = 9,
  MENU_ITEM_ACTIVE = 0xA,
  MENU_ITEM_CLICK = 0xB,
  CONTEXT_MENU_SETUP = 0xF,
  CONTEXT_MENU_REQUEST = 0x10,
  HYPERLINK_CLICK = 0x80,
  TABLE_HEADER_CLICK = 0x81,
  TABLE_ROW_CLICK = 0x82,
  TABLE_ROW_DBL_CLICK = 0x83,
  ELEMENT_COLLAPSED = 0x90,
  ELEMENT_EXPANDED = 0x91,
  ACTIVATE_CHILD = 0x92,
  FIRST_APPLICATION_EVENT_CODE = 0x100
};
enum EVENT_REASON { BY_MOUSE_CLICK = 0, BY_KEY_CLICK = 1, SYNTHESIZED = 2 };
enum EDIT_CHANGED_REASON { BY_INS_CHAR = 0, BY_INS_CHARS = 1, BY_DEL_CHAR = 2, BY_DEL_CHARS = 3 };

typedef struct BEHAVIOR_EVENT_PARAMS {
  unsigned cmd;       // BEHAVIOR_EVENTS | phase flags
  HELEMENT heTarget;  // the element the event travels to
  HELEMENT he;        // the source: the button, input, select or widget concerned
  uintptr_t reason;   // EVENT_REASON, EDIT_CHANGED_REASON or a code of the sender's choice
} BEHAVIOR_EVENT_PARAMS;

// ---- behavior methods ----
enum BEHAVIOR_METHOD_IDENTIFIERS {
  DO_CLICK = 0,
  GET_TEXT_VALUE = 1,
  SET_TEXT_VALUE = 2,
  // scrollbar widgets: read or set all their values at once (SCROLLBAR_VALUE_PARAMS)
  SCROLL_BAR_GET_VALUE = 5,
  SCROLL_BAR_SET_VALUE = 6,
  // grid behaviors: make the row in METHOD_ROW_PARAMS::row the current row, without events
  GRID_SELECT_ROW = 0x101,
  FIRST_APPLICATION_METHOD_ID = 0x100
};
typedef struct METHOD_PARAMS {
  unsigned methodID;
} METHOD_PARAMS;
typedef struct SCROLLBAR_VALUE_PARAMS {
  METHOD_PARAMS base;
  int value;
  int min_value;
  int max_value;
  int page_value;
  int step_value;
} SCROLLBAR_VALUE_PARAMS;
typedef struct METHOD_ROW_PARAMS {
  METHOD_PARAMS base;
  HELEMENT row;
} METHOD_ROW_PARAMS;

// An element event procedure: answer true to mark the event handled (its default action is then skipped).
typedef bool (*ElementEventProc)(void* tag, HELEMENT he, unsigned evtg, void* prms);

// ---- host notifications ----
// The engine calls the window's notification callback with msg HL_NOTIFY_MSG and the record in lParam.
enum { HL_NOTIFY_MSG = 0x004E };
enum HL_NOTIFICATIONS {
  HLN_CREATE_CONTROL = 0xAFF + 1,
  HLN_LOAD_DATA = 0xAFF + 2,
  HLN_CONTROL_CREATED = 0xAFF + 3,
  HLN_DATA_LOADED = 0xAFF + 4,
  HLN_DOCUMENT_COMPLETE = 0xAFF + 5,
  HLN_ATTACH_BEHAVIOR = 0xAFF + 8,
  HLN_DESTROY_CONTROL = 0xAFF + 11,
};
enum HL_LOAD_RESULT { LOAD_OK = 0, LOAD_DISCARD = 1 };
enum HL_RESOURCE_TYPE {
  HLRT_DATA_HTML = 0,
  HLRT_DATA_IMAGE = 1,
  HLRT_DATA_STYLE = 2,
  HLRT_DATA_CURSOR = 3,
  HLRT_DATA_SCRIPT = 4,
  HLRT_DATA_FONT = 5
};

typedef struct HL_NMHDR {
  HWND hwndFrom;
  uintptr_t idFrom;
  unsigned code;
} HL_NMHDR;

typedef struct NMHL_LOAD_DATA {
  HL_NMHDR hdr;
  const HLCHAR* uri;    // as written in the page
  const void* outData;  // the host may answer with bytes here instead of HTMLayoutDataReady
  unsigned outDataSize;
  unsigned dataType;   // HL_RESOURCE_TYPE
  HELEMENT principal;  // the element that refers to the URI, null for the document's own loads
} NMHL_LOAD_DATA;

typedef struct NMHL_ATTACH_BEHAVIOR {
  HL_NMHDR hdr;
  HELEMENT element;
  const char* behaviorName;
  ElementEventProc elementProc;  // answers of the host: leave null to attach nothing
  void* elementTag;
  unsigned elementEvents;
} NMHL_ATTACH_BEHAVIOR;

typedef struct NMHL_CREATE_CONTROL {
  HL_NMHDR hdr;
  HELEMENT helement;
  HWND inHwndParent;    // the window of the element's page
  HWND outControlHwnd;  // the host's child window for the element, or null
} NMHL_CREATE_CONTROL;

typedef struct NMHL_DESTROY_CONTROL {
  HL_NMHDR hdr;
  HELEMENT helement;
  HWND inoutControlHwnd;  // set to null to keep the engine from destroying the window
} NMHL_DESTROY_CONTROL;

typedef intptr_t (*LPHTMLAYOUT_NOTIFY)(unsigned msg, uintptr_t wParam, intptr_t lParam, void* vParam);

// ---- set-html placement ----
enum SET_ELEMENT_HTML {
  SIH_REPLACE_CONTENT = 0,
  SIH_INSERT_AT_START = 1,
  SIH_APPEND_AFTER_LAST = 2,
  SOH_REPLACE = 3,
  SOH_INSERT_BEFORE = 4,
  SOH_INSERT_AFTER = 5
};

// ---- location areas ----
enum ELEMENT_AREAS {
  ROOT_RELATIVE = 0x01,
  SELF_RELATIVE = 0x02,
  CONTAINER_RELATIVE = 0x03,
  VIEW_RELATIVE = 0x04,
  CONTENT_BOX = 0x00,
  PADDING_BOX = 0x10,
  BORDER_BOX = 0x20,
  MARGIN_BOX = 0x30
};

// ---- scroll-to-view flags ----
enum SCROLL_TO_VIEW_FLAGS { SCROLL_TO_TOP = 0x01, SCROLL_SMOOTH = 0x10 };

// ---- options ----
enum HTMLAYOUT_OPTIONS { HTMLAYOUT_SMOOTH_SCROLL = 1, HTMLAYOUT_CONNECTION_TIMEOUT = 2 };

typedef bool (*HTMLayoutElementCallback)(HELEMENT he, void* param);  // answer true to stop
typedef void (*LPCBYTE_RECEIVER)(const uint8_t* bytes, unsigned num_bytes, void* param);
typedef void (*LPCWSTR_RECEIVER)(const HLCHAR* str, unsigned str_length, void* param);
typedef int (*ELEMENT_COMPARATOR)(HELEMENT he1, HELEMENT he2, void* param);

// ---- window and document ----
intptr_t HTMLayoutProcND(HWND hwnd, unsigned msg, uintptr_t wParam, intptr_t lParam, bool* pbHandled);
void HTMLayoutSetCallback(HWND hwnd, LPHTMLAYOUT_NOTIFY cb, void* cbParam);
bool HTMLayoutSetOption(HWND hwnd, unsigned option, uintptr_t value);
HLDOM_RESULT HTMLayoutWindowAttachEventHandler(HWND hwnd, ElementEventProc pep, void* tag, unsigned subscription);
HLDOM_RESULT HTMLayoutWindowDetachEventHandler(HWND hwnd, ElementEventProc pep, void* tag);
bool HTMLayoutLoadHtml(HWND hwnd, const uint8_t* html, unsigned htmlSize);
bool HTMLayoutDataReady(HWND hwnd, const HLCHAR* uri, const uint8_t* data, unsigned dataLength);

// ---- navigation and selection ----
HLDOM_RESULT HTMLayoutGetRootElement(HWND hwnd, HELEMENT* phe);
HLDOM_RESULT HTMLayoutGetFocusElement(HWND hwnd, HELEMENT* phe);
HLDOM_RESULT HTMLayoutGetElementHwnd(HELEMENT he, HWND* p_hwnd, bool rootWindow);
HLDOM_RESULT HTMLayoutSelectElements(HELEMENT he, const char* selector, HTMLayoutElementCallback cb, void* param);
// The nearest ancestor or the element itself that matches; depth 0 means no limit, 1 only the element.
HLDOM_RESULT HTMLayoutSelectParent(HELEMENT he, const char* selector, unsigned depth, HELEMENT* heFound);
HLDOM_RESULT HTMLayoutGetParentElement(HELEMENT he, HELEMENT* p_parent_he);
HLDOM_RESULT HTMLayoutGetChildrenCount(HELEMENT he, unsigned* count);
HLDOM_RESULT HTMLayoutGetNthChild(HELEMENT he, unsigned n, HELEMENT* phe);
HLDOM_RESULT HTMLayoutGetElementIndex(HELEMENT he, unsigned* p_index);
HLDOM_RESULT HTMLayoutGetElementType(HELEMENT he, const char** p_type);
HLDOM_RESULT HTMLayoutGetElementUID(HELEMENT he, unsigned* puid);

// ---- attributes ----
HLDOM_RESULT HTMLayoutGetAttributeCount(HELEMENT he, unsigned* p_count);
HLDOM_RESULT HTMLayoutGetNthAttribute(HELEMENT he, unsigned n, const char** p_name, const HLCHAR** p_value);
// *p_value is null when the attribute is missing; the text stays valid until the attribute changes.
HLDOM_RESULT HTMLayoutGetAttributeByName(HELEMENT he, const char* name, const HLCHAR** p_value);
// A null value removes the attribute.
HLDOM_RESULT HTMLayoutSetAttributeByName(HELEMENT he, const char* name, const HLCHAR* value);
HLDOM_RESULT HTMLayoutSetStyleAttribute(HELEMENT he, const char* name, const HLCHAR* value);
HLDOM_RESULT HTMLayoutGetStyleAttribute(HELEMENT he, const char* name, const HLCHAR** p_value);

// ---- states ----
HLDOM_RESULT HTMLayoutGetElementState(HELEMENT he, unsigned* pstateBits);
HLDOM_RESULT HTMLayoutSetElementState(HELEMENT he, unsigned stateBitsToSet, unsigned stateBitsToClear, bool updateView);

// ---- text and markup ----
// UTF-8 inner text; the bytes stay valid until the next call for the same element.
HLDOM_RESULT HTMLayoutGetElementInnerText(HELEMENT he, const uint8_t** utf8bytes);
HLDOM_RESULT HTMLayoutGetElementInnerText16(HELEMENT he, LPCWSTR_RECEIVER rcv, void* param);
HLDOM_RESULT HTMLayoutSetElementInnerText16(HELEMENT he, const HLCHAR* utf16words, unsigned length);
HLDOM_RESULT HTMLayoutGetElementHtmlCB(HELEMENT he, bool outer, LPCBYTE_RECEIVER rcv, void* param);
HLDOM_RESULT HTMLayoutSetElementHtml(HELEMENT he, const uint8_t* html, unsigned htmlLength, unsigned where);

// ---- view ----
HLDOM_RESULT HTMLayoutGetElementLocation(HELEMENT he, HL_RECT* p_location, unsigned areas);
HLDOM_RESULT HTMLayoutUpdateElement(HELEMENT he, bool remeasure);
// flags of HTMLayoutUpdateElementEx: REDRAW_NOW shows the page's pending changes at once, in the middle of the
// handler that asks (the mirror publishes them then); the other flags ask for nothing here.
enum UPDATE_ELEMENT_FLAGS : unsigned { REDRAW_NOW = 0x8000 };
HLDOM_RESULT HTMLayoutUpdateElementEx(HELEMENT he, unsigned flags);
HLDOM_RESULT HTMLayoutScrollToView(HELEMENT he, unsigned flags);
// Places the caret (start == end) or selects a range in a text input; both are clamped to the value's length.
// The input gets the focus. HLDOM_INVALID_PARAMETER for an element that is no text input.
HLDOM_RESULT HTMLayoutSetInputSelection(HELEMENT he, unsigned start, unsigned end);

// ---- structure ----
HLDOM_RESULT HTMLayoutCreateElement(const char* tagname, const HLCHAR* textOrNull, HELEMENT* phe);
HLDOM_RESULT HTMLayoutCloneElement(HELEMENT he, HELEMENT* phe);
HLDOM_RESULT HTMLayoutInsertElement(HELEMENT he, HELEMENT hparent, unsigned index);
HLDOM_RESULT HTMLayoutDetachElement(HELEMENT he);
HLDOM_RESULT HTMLayoutDeleteElement(HELEMENT he);
HLDOM_RESULT HTMLayoutSortElements(HELEMENT he, unsigned firstIndex, unsigned lastIndex, ELEMENT_COMPARATOR cmp,
                                   void* cmpParam);

// ---- events ----
HLDOM_RESULT HTMLayoutAttachEventHandler(HELEMENT he, ElementEventProc pep, void* tag);
HLDOM_RESULT HTMLayoutAttachEventHandlerEx(HELEMENT he, ElementEventProc pep, void* tag, unsigned subscription);
HLDOM_RESULT HTMLayoutSendEvent(HELEMENT he, unsigned appEventCode, HELEMENT heSource, uintptr_t reason, bool* handled);
HLDOM_RESULT HTMLayoutPostEvent(HELEMENT he, unsigned appEventCode, HELEMENT heSource, uintptr_t reason);
HLDOM_RESULT HTMLayoutCallBehaviorMethod(HELEMENT he, METHOD_PARAMS* params);

// ---- reference counting ----
HLDOM_RESULT HTMLayout_UseElement(HELEMENT he);
HLDOM_RESULT HTMLayout_UnuseElement(HELEMENT he);

#ifdef __cplusplus
}
#endif

#endif
