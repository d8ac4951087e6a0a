// Read-only files the mirror serves from a folder (the skin under /res/, the docs under /docs/): plain
// relative names only, opened folder by folder without following links and without blocking, regular
// files only.
#pragma once

#include <string>
#include <string_view>

namespace vxview {

// True for a relative path of plain names ([A-Za-z0-9._-], none starting with a dot) joined by '/'.
bool safeRelativePath(std::string_view path);

// The Content-Type of a served file by its extension; null for a kind that is not served. HTML only
// where `html` allows it (the docs, not the skin).
const char* servedFileType(std::string_view path, bool html);

// Reads root/rel when every folder on the way and the file itself are no links and the file is a
// regular one of at most `maxBytes`. A FIFO or device is refused, never waited on.
bool readServedFile(const std::string& root, std::string_view rel, std::string& out, size_t maxBytes = 16u << 20);

}  // namespace vxview
