// Input entry points. The browser mirror (and the test driver) report what the user did on a node of a
// window's page; the engine applies disabled states, `filter`, `maxlength` and the controls' rules, then
// dispatches the events (sinking, bubbling, default action) and runs the events posted meanwhile.
// Every call runs on the UI thread and answers false when the node is unknown, not in that window's page,
// or disabled (or inside a disabled container).
#ifndef VX_HTMLAYOUT_INPUT_H
#define VX_HTMLAYOUT_INPUT_H

#include "platform/htmlayout/htmlayout.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace htmlayout {

// Node ids as the journal carries them.
uint32_t node_id(HELEMENT he);
HELEMENT node_by_id(uint32_t id);  // null for an unknown or freed node
// The node whose host child window (made on HLN_CREATE_CONTROL) is `control`; 0 when there is none.
uint32_t control_node(HWND control);
// Whether the node is still in the page of that window (disabled or not): a click on an element the console
// replaced meanwhile lands on its nearest ancestor that is (vxview's mirror).
bool in_page(HWND hwnd, uint32_t node);

namespace input {

bool click(HWND hwnd, uint32_t node, unsigned alt_state = 0);
bool double_click(HWND hwnd, uint32_t node, unsigned alt_state = 0);
// The secondary button, or the Menu key (`by_key`): records the context and opens the element's context menu
// when it has one.
bool context_click(HWND hwnd, uint32_t node, bool by_key = false);
bool key_down(HWND hwnd, uint32_t node, unsigned key_code, unsigned alt_state = 0);
// One typed character, through the input's `filter` and `maxlength`. False when refused.
bool type_char(HWND hwnd, uint32_t node, char16_t ch);
// A whole new value of an input (the browser sends the edited text). The engine keeps only what `filter`
// and `maxlength` allow; when that differs from what was sent, a value patch puts the kept text back.
// field_id: the input's id as the page knew it. Text typed into a field the console had replaced before the page
// drew the change (a row chosen and typed at once) goes to the one input of that id in the window's page now,
// as a desktop's keys would reach the field drawn in its place.
bool text_input(HWND hwnd, uint32_t node, const std::u16string& value, std::u16string_view field_id = {});
// An option chosen in a dropdown select or a select widget.
bool choose_option(HWND hwnd, uint32_t select_node, uint32_t option_node);
// The user started to drag the element: it is the drag source until it is dropped or another drag starts.
bool drag_start(HWND hwnd, uint32_t node);
// A drag of one element dropped onto another: DRAG_ENTER, the move, MOUSE_UP|DRAGGING, DROP. An index
// past the target's last element child appends.
bool drag_drop(HWND hwnd, uint32_t dragged_node, uint32_t target_node, unsigned index_in_target);
// The main button let go over the element without a click (the end of a splitter move).
bool mouse_up(HWND hwnd, uint32_t node);
bool wheel(HWND hwnd, uint32_t node, int delta);
bool scroll(HWND hwnd, uint32_t node, unsigned command, int pos, bool vertical = true);
bool focus(HWND hwnd, uint32_t node);
// Geometry the browser measured; the engine has no layout of its own and answers location queries with it.
bool set_location(HWND hwnd, uint32_t node, const HL_RECT& rect);

}  // namespace input

// Runs the events posted with HTMLayoutPostEvent, in order, including those that they post. Message loops
// (the main loop and every nested modal loop) call this after each message; the input entry points call it
// on their way out. Returns the number of events run.
unsigned pump_posted();
bool has_posted();

// Element reference counts, for tests: the references taken on one element, and on all live elements.
unsigned debug_ref_count(HELEMENT he);
size_t debug_total_refs();
size_t debug_live_nodes();
// For tests of what happens when the 32-bit node ids wrap around: the next node's serial (forward only).
void debug_skip_serials_to(uint64_t serial);

}  // namespace htmlayout

#endif
