// The console's own log "vxc.log" and the error reporter every layer calls on failure.
//
// One line = time stamp, optional source/line/tag, the caller's text, CR LF, at most 10239 bytes.
// Lines from all threads are serialised by one process-wide lock held across open, write and close.
// This header is what a caller that logs needs, and most files include it; the log's folder, its raw steps,
// the hex dump and the test seams are in common/vxcLogSetup.h, so that they change without rebuilding them.
#pragma once

// The usual text of a failure report; its one argument is the calling thread's errno.
#define VXC_INTERNAL_ERROR "INTERNAL ERROR (%d). Please, contact Varnex tech support."

// Appends "[dd.mm.yyyy hh:mm:ss] " + text + CR LF. True when "vxc.log" could be opened.
bool vxcLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Error reporter. With a tag: "[stamp] %20s (%5d): -- %s -- " + text + CR LF; a null tag leaves out
// the "-- tag -- " part. True when "vxc.log" could be opened.
bool vxcLogAt(const char* tag, const char* source, int line, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

// The usual report: tag "ERROR", VXC_INTERNAL_ERROR with the current errno.
bool vxcLogError(const char* source, int line);
