// Deleting a folder tree.
#pragma once

// Deletes a folder tree (path ends in "\"); names in keep (a null-terminated list, or null) are left.
// True when the folder itself was removed. Symbolic links are removed, never followed.
bool deleteTree(const char16_t* folder, bool quiet, const char16_t* const* keep);
