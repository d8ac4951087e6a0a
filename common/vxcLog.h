// The console's own log "vxc.log" and the error reporter every layer calls on failure.
//
// One line = time stamp, optional source/line/tag, the caller's text, CR LF, at most 10239 bytes.
// Lines from all threads are serialised by one process-wide lock held across open, write and close.
#pragma once

#include <cstddef>
#include <cstdint>

// The usual text of a failure report; its one argument is the calling thread's errno.
#define VXC_INTERNAL_ERROR "INTERNAL ERROR (%d). Please, contact Varnex tech support."

// Size of the line buffer, NUL included.
inline constexpr std::size_t vxcLogLineSize = 10240;

// Appends "[dd.mm.yyyy hh:mm:ss] " + text + CR LF. True when "vxc.log" could be opened.
bool vxcLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Error reporter. With a tag: "[stamp] %20s (%5d): -- %s -- " + text + CR LF; a null tag leaves out
// the "-- tag -- " part. True when "vxc.log" could be opened.
bool vxcLogAt(const char* tag, const char* source, int line, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

// The usual report: tag "ERROR", VXC_INTERNAL_ERROR with the current errno.
bool vxcLogError(const char* source, int line);

// Hex dump rows "%08x:" + " %02x" per byte (16 a row) + CR LF, no time stamp; length <= 0 writes nothing.
void vxcLogHex(const void* data, int length);

// The three steps of one line, usable one by one. A successful vxcLogOpen takes the process-wide
// log lock and vxcLogClose releases it, so nothing else may log in between on this thread; after
// a false vxcLogOpen no lock is held and vxcLogWrite/vxcLogClose do nothing.
bool vxcLogOpen();
void vxcLogWrite(const char* text);
void vxcLogClose();
// Open, write, close under the lock; false only when the open failed.
bool vxcLogAppend(const char* text);

// The logs folder (UTF-8, "/" or "\" separated; a missing final separator is added). Set once at
// start-up by the program folder table. Until then, or when set to null/empty, no log file is
// opened: lines go to stderr and the writers return false. Safe to call from any thread.
void vxcLogSetFolder(const char* folderUtf8);
void vxcLogSetFolder(const char16_t* folder);
// The path "vxc.log" is opened at now (UTF-8, "/" separators), written into dst; false (and an
// empty dst) when no folder is set, false when cut.
bool vxcLogPath(char* dst, std::size_t capacity);

// Test seam: called under the log lock for every vxcLogAt with the tag, source, line and the
// caller's formatted text (before the prefix is added). Null removes it. The hook must not log.
using vxcReportHook = void (*)(void* context, const char* tag, const char* source, int line, const char* text);
void vxcLogSetReportHook(vxcReportHook hook, void* context);

// Test seam: when set, every whole line (prefix, text, CR LF) goes to this sink instead of a file
// write, still under the lock. Null restores file output.
using vxcLineSink = void (*)(void* context, const char* line, std::size_t length);
void vxcLogSetLineSink(vxcLineSink sink, void* context);
