/* The C interface between the console and a version plug-in ("spec.so").
 *
 * A version of the terminal system brings one shared object, "spec.so", in its folder under the program's
 * bin folder. The console loads it with dlopen and looks up three exports:
 *   "spec"                  data: a specRecord, copied whole by the loader (required)
 *   "video"                 data: a videoTable of four functions (optional)
 *   "generateUpdateImages"  function: generateUpdateImagesFn (optional)
 * and one more, optional, that hands the plug-in the host's page functions before anything else is called:
 *   "specHost"              function: specHostFn
 *
 * Everything here is plain C with fixed layouts for 64-bit Linux (LP64, little-endian); the static
 * assertions at the end pin every size and offset, so a change that would break plug-ins built earlier
 * fails to compile. Plug-ins link nothing of the console: they see only what this header declares.
 *
 * Text: option names and version texts are narrow ASCII; values, defaults and manual texts are UTF-16
 * (char16_t), NUL-terminated. Results named "bool" in the comments are bytes, non-zero meaning true.
 */
#ifndef VARNEX_COMMON_SPECABI_H
#define VARNEX_COMMON_SPECABI_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>
#ifndef __cplusplus
#include <uchar.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Records the console owns and lends to the plug-in ---- */

/* A value handed to a check or an editor. The byte layout is fixed:
 *   offset 0   u32 reserved, always 0
 *   offset 4   16 storage bytes: with capacity below 8 the text itself (up to 7 units, a NUL, zero
 *              units after it); from 8 on, bytes 4..11 of the record hold the address of a heap block
 *              of length + 1 units (the text and a NUL) and the other 8 storage bytes are zero
 *   offset 20  u32 length in units, without the NUL; at most 65536
 *   offset 24  u32 capacity, always equal to length
 * The address sits at offset 4 and is therefore not 8-aligned: read it with memcpy (vxBadStringText). */
typedef struct vxBadString {
  uint32_t reserved;
  unsigned char storage[16];
  uint32_t length;
  uint32_t capacity;
} vxBadString;

#define VX_BADSTRING_INLINE_UNITS 7u
#define VX_BADSTRING_MAX_UNITS 65536u

/* The text of a vxBadString, NUL-terminated; never null for a record built by the console. */
static inline const char16_t* vxBadStringText(const vxBadString* s) {
  if (s->capacity <= VX_BADSTRING_INLINE_UNITS) return (const char16_t*)(const void*)s->storage;
  const char16_t* block;
  memcpy(&block, s->storage, sizeof block);
  return block;
}

/* An output buffer: `size` bytes at `data`, allocated by the console and never resized by the plug-in.
 * The plug-in writes NUL-terminated UTF-16 into it and never more than `size` bytes (the NUL included).
 * `dataRef` and `sizeRef` point at the record's own `data` and `size`; the plug-in may ignore them. */
typedef struct vxHeapMem {
  void* data;
  uint32_t size;
  uint32_t reserved;
  void* const* dataRef;
  const uint32_t* sizeRef;
} vxHeapMem;

/* A page element of the console's page engine. Opaque; valid only during the call it was given in or
 * found in. */
typedef struct specElementTag* specElement;

/* A behavior event of the page, as the console hands it to the plug-in. */
typedef struct specEvent {
  uint32_t code; /* behavior event code: BUTTON_CLICK 0, BUTTON_STATE_CHANGED 2, EDIT_VALUE_CHANGED 4,
                           SELECT_SELECTION_CHANGED 5, ... */
  uint32_t reason;
  specElement target; /* the element the event is for */
  specElement source; /* the element that caused it */
  uintptr_t data;     /* event-specific, 0 when unused */
} specEvent;

/* ---- Option descriptors and their processors (owned by the plug-in) ---- */

/* Scope flags of a descriptor. */
#define SPEC_SCOPE_CONFIG 0x01u     /* may stand in a configuration or a template */
#define SPEC_SCOPE_CONNECTION 0x02u /* may stand in a connection or a connection entry's corrections */
#define SPEC_FLAG_HIDDEN 0x10u      /* not listed in the option editor */

typedef struct configOptionProcessor configOptionProcessor;

/* The four operations of a processor, in the order the editors call them. */
typedef struct configOptionProcessorOps {
  /* Draws the editor of the option as UTF-16 HTML into `out` (81920 bytes), showing `value`. */
  void (*draw)(const configOptionProcessor* self, vxHeapMem* out, const vxBadString* value, uint8_t readOnly);
  /* Writes into `out` (4096 bytes) the value the editor under `*editor` now shows. */
  void (*read)(const configOptionProcessor* self, vxHeapMem* out, const specElement* editor);
  /* bool: `value` is acceptable for this option. */
  uint8_t (*check)(const configOptionProcessor* self, const vxBadString* value);
  /* An event of an editor element that carries the attribute "handleEvent". */
  void (*event)(const configOptionProcessor* self, const specEvent* ev);
} configOptionProcessorOps;

/* A processor object: its first field is the operation table; a plug-in may put its own data behind it
 * (a plug-in's processor type starts with a configOptionProcessor). */
struct configOptionProcessor {
  const configOptionProcessorOps* ops;
};

typedef struct optionDescriptor {
  const char* name;                       /* option key, ASCII */
  const char16_t* defaultValue;           /* the value that needs no entry in a list */
  const char16_t* manual;                 /* help text, HTML */
  const configOptionProcessor* processor; /* never null */
  uint32_t flags;                         /* SPEC_SCOPE_* and SPEC_FLAG_HIDDEN */
  uint32_t reserved;
} optionDescriptor;

/* The record exported as "spec". */
typedef struct specRecord {
  const char* version;                                /* version text, e.g. "6.2.79" */
  int32_t (*count)(void);                             /* number of descriptors */
  const optionDescriptor* (*byIndex)(int32_t i);      /* null for an index outside 0..count-1 */
  const optionDescriptor* (*byName)(const char* key); /* null when the version does not know the key */
} specRecord;

/* ---- The video pane (export "video") ---- */

typedef struct videoTable {
  /* Entry 0: the pane's HTML into `out` (81920 bytes) from the effective values of bpp, video, display,
     * M2_display and M2_position, a sixth value (always empty) and the monitor-2 mode (0, 1 or 2). */
  void (*show)(vxHeapMem* out, const vxBadString* bpp, const vxBadString* video, const vxBadString* display,
               const vxBadString* m2Display, const vxBadString* m2Position, const vxBadString* extra,
               int32_t secondMonitorMode);
  /* Entry 1: reads the pane under `*params` (div#div_video_params) into six 4096-byte buffers and the
     * monitor-2 mode. bool: the values were taken. */
  uint8_t (*save)(vxHeapMem* bpp, vxHeapMem* video, vxHeapMem* display, vxHeapMem* m2Display, vxHeapMem* m2Position,
                  vxHeapMem* extra, int32_t* secondMonitorMode, const specElement* params);
  /* Entry 2: an event of a pane element with "handleEvent" or "videoEvent". bool: handled. */
  uint8_t (*event)(const specEvent* ev);
  /* Entry 3: the terminal's reply to "ask_videomodes" (narrow, NUL-terminated) for the pane of the
     * clicked element `*clicked`. */
  void (*videoModes)(const specElement* clicked, const char* reply);
} videoTable;

/* ---- Update images (export "generateUpdateImages") ---- */

/* Builds the version's update files. Both paths are the console's own form: UTF-16, "\" as the separator
 * (a plug-in turns it into "/"), ending with "\". The target folder exists and is empty. bool: done. */
typedef uint8_t (*generateUpdateImagesFn)(const char16_t* sourceFolder, const char16_t* targetFolder);

/* ---- Host functions (export "specHost") ---- */

/* What the console offers a plug-in for working on its page. The console fills `size` with the size of the
 * table it passes; a plug-in uses an entry only when the entry lies within `size` and is not null. The
 * element handles it gets are valid until the console's call into the plug-in returns, and those inside an
 * element only until that element's content is replaced (setHtml). specHost(null) withdraws the table. */
typedef struct specHostApi {
  uint32_t size;
  uint32_t reserved;
  /* The first element under `root` (itself excluded) that the CSS selector (UTF-8) matches. bool. */
  uint8_t (*selectFirst)(specElement root, const char* selector, specElement* found);
  /* The element's text (an input's value), cut to capacity - 1 units and NUL-ended; returns the full
     * length in units. */
  uint32_t (*getText)(specElement e, char16_t* buffer, uint32_t capacity);
  uint8_t (*setText)(specElement e, const char16_t* text);
  /* The attribute's value like getText; -1 when the element has no such attribute. */
  int32_t (*getAttribute)(specElement e, const char* name, char16_t* buffer, uint32_t capacity);
  /* Sets the attribute; a null value removes it. bool. */
  uint8_t (*setAttribute)(specElement e, const char* name, const char16_t* value);
  /* Replaces the element's content with the HTML (UTF-8, `length` bytes). bool. */
  uint8_t (*setHtml)(specElement e, const char* html, uint32_t length);
  uint32_t (*getState)(specElement e);
  uint8_t (*setState)(specElement e, uint32_t bitsToSet, uint32_t bitsToClear);
  /* One line into the console's log (UTF-8). */
  void (*log)(const char* text);
  /* The root element of the page that holds `e`. bool. */
  uint8_t (*rootOf)(specElement e, specElement* root);
} specHostApi;

typedef void (*specHostFn)(const specHostApi* host);

/* Export names. */
#define SPEC_EXPORT_RECORD "spec"
#define SPEC_EXPORT_VIDEO "video"
#define SPEC_EXPORT_UPDATE_IMAGES "generateUpdateImages"
#define SPEC_EXPORT_HOST "specHost"

/* ---- Layout checks for the 64-bit Linux ABI ---- */
#ifdef __cplusplus
#define VX_SPEC_ASSERT(cond, msg) static_assert(cond, msg)
#else
#define VX_SPEC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

VX_SPEC_ASSERT(sizeof(void*) == 8, "the plug-in interface is defined for 64-bit targets");
VX_SPEC_ASSERT(sizeof(char16_t) == 2, "UTF-16 units are 2 bytes");
VX_SPEC_ASSERT(sizeof(vxBadString) == 28 && offsetof(vxBadString, storage) == 4 &&
                   offsetof(vxBadString, length) == 20 && offsetof(vxBadString, capacity) == 24,
               "vxBadString layout");
VX_SPEC_ASSERT(sizeof(vxHeapMem) == 32 && offsetof(vxHeapMem, size) == 8 && offsetof(vxHeapMem, dataRef) == 16 &&
                   offsetof(vxHeapMem, sizeRef) == 24,
               "vxHeapMem layout");
VX_SPEC_ASSERT(sizeof(specEvent) == 32 && offsetof(specEvent, target) == 8 && offsetof(specEvent, source) == 16 &&
                   offsetof(specEvent, data) == 24,
               "specEvent layout");
VX_SPEC_ASSERT(sizeof(configOptionProcessorOps) == 32, "processor operation table: four entries");
VX_SPEC_ASSERT(sizeof(optionDescriptor) == 40 && offsetof(optionDescriptor, defaultValue) == 8 &&
                   offsetof(optionDescriptor, manual) == 16 && offsetof(optionDescriptor, processor) == 24 &&
                   offsetof(optionDescriptor, flags) == 32,
               "optionDescriptor: five pointer-sized fields");
VX_SPEC_ASSERT(sizeof(specRecord) == 32 && offsetof(specRecord, count) == 8 && offsetof(specRecord, byIndex) == 16 &&
                   offsetof(specRecord, byName) == 24,
               "specRecord: four pointer-sized fields");
VX_SPEC_ASSERT(sizeof(videoTable) == 32 && offsetof(videoTable, save) == 8 && offsetof(videoTable, event) == 16 &&
                   offsetof(videoTable, videoModes) == 24,
               "videoTable: four entries");
VX_SPEC_ASSERT(sizeof(specHostApi) == 88 && offsetof(specHostApi, selectFirst) == 8, "specHostApi layout");

#undef VX_SPEC_ASSERT

#ifdef __cplusplus
}
#endif

#endif
