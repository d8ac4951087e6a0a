// The "INTERNAL ERROR" box and the support address it names.
#include "vxc/page/internalErrorBox.h"

#include "common/consoleMessages.h"
#include "common/vxcLog.h"
#include "platform/win/msgbox.h"
#include "platform/win/registry.h"

#include <cstdio>

namespace {
constexpr const char* kSource = "win32";
std::string g_supportAddress = "support@varnex.example";
}  // namespace

void win_internalErrorBox(const char* file, int line, const char* function) {
  // Taken before the other calls, since a later system call can replace the code the box reports.
  const std::uint32_t error = vxwin::lastError();
  char text[1024];
  // A text longer than 1023 characters is cut and still ends in a zero; null names print as empty
  // strings.
  std::snprintf(text, sizeof text,
                "INTERNAL ERROR\nFile: %s\nLine: %d\nFunction: %s\nError: %u\nPlease, report this information to "
                "Varnex tech support: %s.\nWe recommend you to press \"Cancel\" and restart application.",
                file ? file : "", line, function ? function : "", error, g_supportAddress.c_str());
  HWND owner = vxapp::mainWindow();
  // Before the main window exists, or after it is gone, the box is shown without an owner.
  if (!vxwin::isWindow(owner)) owner = nullptr;
  int answer = vxwin::messageBoxA(owner, text, "INTERNAL ERROR", vxwin::MB_RETRYCANCEL | vxwin::MB_ICONERROR);
  if (answer == vxwin::IDRETRY) return;
  vxcLogAt("END", kSource, __LINE__, "The console ends: INTERNAL ERROR (%s, line %d, %s) was answered with Cancel.",
           file ? file : "", line, function ? function : "");
  vxwin::exitProcess(0);
}

void win_loadSupportAddress() {
  reg::Key k = reg::invalidKey;
  if (reg::openKey(reg::hklm, std::string_view("Software\\Varnex"), reg::query, &k) != reg::ok) return;
  char16_t buffer[128] = {};
  // Two bytes of the zeroed buffer are held back: at most 127 of its 128 units are filled, so a
  // value stored without a terminator still ends in a zero.
  std::uint32_t size = sizeof buffer - 2, type = 0;
  int r = reg::queryValue(k, std::string_view("SupportEmail"), &type, buffer, &size);
  reg::closeKey(k);
  // A missing value is the normal case and keeps the default silently; other read failures leave
  // `good` false and are reported below.
  if (r == reg::errFileNotFound) return;
  std::string address;
  bool good = r == reg::ok && type == reg::sz;
  for (const char16_t* p = buffer; good && *p; ++p) {
    // An address is shown in boxes and mails: printable ASCII only, nothing that could break a line.
    if (*p <= u' ' || *p > u'~') good = false;
    address += char(*p);
  }
  if (!good || address.empty() || address.find('@') == std::string::npos) {
    vxcLogAt("ERROR", kSource, 320, "SupportEmail is not an e-mail address; the default is used.");
    return;
  }
  // Reached only after every check, so a rejected value never replaces the default, even in part.
  g_supportAddress = address;
}

const std::string& win_supportAddress() { return g_supportAddress; }
