// The "INTERNAL ERROR" box of the console and the support address it names.
#pragma once

#include <string>

// The "INTERNAL ERROR" box (Retry, Cancel). Returns only when the user chose Retry; Cancel ends the program
// with exit code 0.
void win_internalErrorBox(const char* file, int line, const char* function);

// The support address the INTERNAL ERROR box names: HKLM "Software\Varnex" "SupportEmail" (REG_SZ), read
// once at start; the project's default when missing or malformed (reported).
void win_loadSupportAddress();
const std::string& win_supportAddress();
