// The log's set-up, its raw steps and its test seams (common/vxcLog.h has the calls that log). These need
// nothing from vxcLog.h, and vxcLog.h nothing from here, so that a change to one rebuilds only its own users.
#pragma once

#include <cstddef>

// Size of the line buffer, NUL included.
inline constexpr std::size_t vxcLogLineSize = 10240;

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
