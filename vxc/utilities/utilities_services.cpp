// The service pages (utilities 3 to 6), their start, stop and restart, and the service backend of the console.
#include "common/consoleMessages.h"
#include "common/fileio.h"
#include "common/manageServices.h"
#include "common/vxcLog.h"
#include "platform/win/files.h"
#include "platform/win/msgwin.h"
#include "platform/win/registry.h"
#include "platform/win/services.h"
#include "vxc/page/busyWork.h"
#include "vxc/page/consoleState.h"
#include "vxc/page/markupWriter.h"
#include "vxc/page/pageElements.h"
#include "vxc/utilities/utilities.h"

#include <cerrno>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace {

// Draws the page of the current service and carries out its start, stop and restart, with the
// table row for console().currentUtility supplying names and log source. An action first checks
// rights and queries the service, then works inside a wait that keeps the windows served; after a
// successful start a watch record goes to the watcher. The calls run on a backend installed
// beforehand, either systemctl or a supervisor of simulated processes. That backend is owned here
// and must be uninstalled before it is destroyed.
constexpr const char* kSource = "utilities";

// Ties a utility page to its service. name is what the backend is asked for, so it must equal the
// name given to the supervisor in installServiceBackend; mailslot and senderCode go together into
// the watch record.
struct serviceRow {
  utilityNumber utility;
  const char16_t* title;
  const char* name;
  const char* mailslot;
  std::uint32_t senderCode;
  shownLogNumber shownLog;
};

// The order matters in one place: serviceLogMailslot falls back to the first row.
constexpr serviceRow serviceRows[] = {
    {tftpServiceUtility, u"Служба TFTP", "Varnex TFTP", "\\\\.\\mailslot\\VXFTPLogging", 2, tftpLogShown},
    {httpServiceUtility, u"Служба HTTP", "Varnex HTTP", "\\\\.\\mailslot\\VXHTTPLogging", 4, httpLogShown},
    {httpsServiceUtility, u"Управление сервером по HTTPS", "Varnex HTTPS", "\\\\.\\mailslot\\VXS_Logging", 5,
     httpsLogShown},
    {dhcpServiceUtility, u"Служба DHCP", "Varnex DHCP", "\\\\.\\mailslot\\ZAZODILogging", 3, dhcpLogShown},
};

// Null when the current utility is not a service page, so callers need a fallback. A found row
// lies in the static table and stays valid.
const serviceRow* currentRow() {
  for (const serviceRow& row : serviceRows)
    if (row.utility == console().currentUtility) return &row;
  return nullptr;
}

void serviceLogMailslot(serviceWatchRecord& record) {
  const serviceRow* row = currentRow();
  if (!row) {
    vxcLogError(kSource, __LINE__);
    row = &serviceRows[0];
  }
  record.mailslotName = row->mailslot;
  record.senderCode = row->senderCode;
}

// While a service is polled the UI thread waits, but the browser keeps being served: the main window takes no
// input (a second click cannot start another poll inside this one) and shows the wait cursor, and every wait
// dispatches the mirror's publishing, timers and sent messages. What the user did during it is refused as the
// wait's, however late it is served (busyWork).
void serviceWaitRun(const std::function<void()>& work) {
  const vxwin::HCURSOR cursor = vxwin::setCursor(vxwin::loadCursor(vxwin::IDC_WAIT));
  busyWork::run(
      [&] {
        vxwin::pumpMessages();
        work();
        return true;
      },
      vxapp::mainWindow());
  vxwin::setCursor(cursor);
}

// Opens the current service for a start or stop: administrator rights, then the service itself.
bool serviceOpens(bool reportMissing) {
  if (!hasServiceManagerRights()) {
    // vxcLogError is given no error code, so the reason is put into errno before the call.
    errno = vxsvc::errAccessDenied;
    vxcLogError(kSource, __LINE__);
    return false;
  }
  vxsvc::Status s;
  int error = 0;
  if (!vxsvc::current().query(currentServiceName(), s, &error)) {
    // Restart passes false, which lets a service that is not installed go by without a log entry;
    // other query errors are still logged.
    if (reportMissing || error != vxsvc::errServiceDoesNotExist) {
      errno = error;
      vxcLogError(kSource, __LINE__);
    }
    return false;
  }
  return true;
}

// Runs after the service has started, so a failed allocation leaves it running but unwatched. The
// record is not deleted here: startServiceWatch is handed the pointer.
void watchStart() {
  auto* record = new (std::nothrow) serviceWatchRecord;
  if (!record) {
    vxcLogError(kSource, __LINE__);
    return;
  }
  serviceLogMailslot(*record);
  startServiceWatch(record);
}

void startFailed() {
  // Saved at once because the calls below may change errno; it is put back before the final log
  // call.
  const int error = errno;
  // Unlike the record in watchStart this one is on the stack, so its address is good only until
  // this function returns.
  serviceWatchRecord record;
  serviceLogMailslot(record);
  postServiceStartFailed(&record);
  vxcLog("Start service failed. Error %d(0x%08x).", error, unsigned(error));
  errno = error;
  vxcLogError(kSource, __LINE__);
}

// Restart passes false because its button is enabled only while the service runs, when stop and
// restart are already enabled and start is disabled.
void startAndWatch(bool setButtons) {
  if (service_start(currentServiceName())) {
    if (setButtons) setServiceButtons(STATE_DISABLED, 0);
    watchStart();
  } else {
    startFailed();
  }
}

// At most one of the two is set by an install. They own the backend, while vxsvc::install gets a
// bare pointer, so the object must outlive its installation.
std::unique_ptr<vxsvc::SystemctlServices> g_systemd;
std::unique_ptr<vxsvc::ServiceSupervisor> g_supervisor;

// Pumps messages at least once, even for 0 ms, then sleeps in steps of at most 10 ms. A wait of 25
// ms therefore takes three steps and ends after about 30 ms.
void serveWindowsFor(int ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  do {
    vxwin::pumpMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min(ms, 10)));
  } while (std::chrono::steady_clock::now() < until);
}

bool supervisorWanted() {
  reg::Key k = reg::invalidKey;
  if (reg::openKey(reg::hklm, std::string_view("Software\\Varnex"), reg::query, &k) != reg::ok) return false;
  char16_t value[32] = {};
  // Two bytes are held back, 62 of 64, so the last character stays zero and the comparison below
  // finds an end. A missing key or value, another type or different text selects systemctl.
  std::uint32_t size = sizeof value - 2, type = 0;
  const bool wanted = reg::queryValue(k, std::string_view("ServiceControl"), &type, value, &size) == reg::ok &&
                      type == reg::sz && std::u16string_view(value) == u"supervisor";
  reg::closeKey(k);
  return wanted;
}

}  // namespace

const char* currentServiceName() {
  const serviceRow* row = currentRow();
  if (!row) {
    vxcLogError(kSource, __LINE__);
    return "ERROR";
  }
  return row->name;
}

std::u16string serviceUtilityHtml() {
  const serviceRow* row = currentRow();
  if (!row) {
    vxcLogError(kSource, __LINE__);
    return u"ERROR";
  }
  bool stopped = false, running = false;
  // Both flags stay false when the service is neither stopped nor running, and then all three
  // buttons are drawn disabled.
  service_getState(row->name, &stopped, &running);
  // Building the page also switches which log the console shows.
  console().shownLog = row->shownLog;

  std::u16string html = markupWriter().open(u"div").attr(u"class", u"utility_header").text(row->title).finish();
  html += u"\n<div class=\"utility_contents\" style=\"height:100%;\">\n";
  html += u"<div class=\"div_h\" style=\"height:1.5em;\">\n"
          u"<div class=\"div_h\" style=\"height:1.5em;width:max-intrinsic;\"><b>Лог</b>:"
          u"<button id=\"service_logSave\" class=\"command savebutton\" title=\"Сохранить лог\">Сохранить лог</button>"
          u"<button id=\"service_logClear\" class=\"command deletebutton\" title=\"Очистить\">Очистить</button>"
          u"</div>\n";
  const bool administrator = hasServiceManagerRights();
  if (administrator) {
    html += u"<div class=\"div_h\" style=\"height:1.5em;width:max-intrinsic;\"><b>&nbsp;Сервис</b>:";
    html += u"<button id=\"service_start\" class=\"command startbutton\"";
    if (!stopped) html += u" disabled";
    html += u">start</button><button id=\"service_stop\" class=\"command stopbutton\"";
    if (!running) html += u" disabled";
    html += u">stop</button><button id=\"service_restart\" class=\"command restartbutton\"";
    if (!running) html += u" disabled";
    html += u">restart</button></div>\n";
  } else {
    html += u"<br/>Запустите конфигуратор под администратором, чтобы управлять службами.\n";
  }
  html += u"</div>\n";
  // Without administrator rights the block is left out; with them it is disabled while the service
  // is neither stopped nor running.
  if (row->utility == 5 && administrator) httpsPasswordBlockHtml(html, stopped || running);
  html += u"<div class=\"with-scrollbars\" style=\"flow:horizontal;height:100%;\">"
          u"<div class=\"content\"><widget type=\"logview\" id=\"service_log\" style=\"height:100%;width:100%;\">"
          u"</widget></div>"
          u"<div class=\"with-scrollbars\" style=\"flow:vertical;height:100%;width:1px;\">"
          u"<widget type=\"vscrollbar\" id=\"log_scrollbar\" at=\"div#content\"></widget>"
          u"<button id=\"service_logEnd\" title=\"К последней строке\">_</button></div></div>\n";
  html += u"</div>\n";
  return html;
}

// The bits apply to start as given and to stop and restart the other way round: (STATE_DISABLED,
// 0) disables start and enables the other two. Buttons absent from the page are passed over.
void setServiceButtons(unsigned bitsToSet, unsigned bitsToClear) {
  htmlayout::dom::element root = mainRoot();
  if (!root) return;
  if (auto start = root.find_first("button#service_start")) start.set_state(bitsToSet, bitsToClear, true);
  for (const char* other : {"button#service_stop", "button#service_restart"})
    if (auto b = root.find_first("%s", other)) b.set_state(bitsToClear, bitsToSet, true);
}

void utilityStartService() {
  if (!serviceOpens(true)) return;
  serviceWaitRun([] { startAndWatch(true); });
}

void utilityStopService() {
  if (!serviceOpens(true)) return;
  serviceWaitRun([] {
    if (service_stop(currentServiceName())) setServiceButtons(0, STATE_DISABLED);
  });
}

void utilityRestartService() {
  if (!serviceOpens(false)) return;
  serviceWaitRun([] {
    // A failed stop ends the restart, so no start is tried on a service that may still be running.
    if (!service_stop(currentServiceName())) return;
    // The pause goes through uiWait to keep messages flowing; with no function set there is no
    // pause.
    if (auto& wait = manageServices::timing().uiWait) wait(manageServices::restartWaitMs);
    startAndWatch(false);
  });
}

void installServiceBackend() {
  manageServices::timing().uiWait = serveWindowsFor;
  if (!supervisorWanted()) {
    g_systemd = std::make_unique<vxsvc::SystemctlServices>();
    g_systemd->idle = [] { vxwin::pumpMessages(); };
    vxsvc::install(g_systemd.get());
    return;
  }
  // The demo's services: the simulated boot service of the bin folder, one process per service, running as
  // the installation's services would when the console starts.
  g_supervisor = std::make_unique<vxsvc::ServiceSupervisor>();
  const std::string program = vxfs::nativePath(std::u16string(fileio::folder(fileio::bin))) + "vxsim_service";
  // The first text must match a name in serviceRows, the second is the program's argument: "Varnex
  // DHCP" runs vxsim_service serve --service dhcp.
  static const std::pair<const char*, const char*> units[] = {
      {"Varnex TFTP", "tftp"}, {"Varnex HTTP", "http"}, {"Varnex HTTPS", "https"}, {"Varnex DHCP", "dhcp"}};
  for (const auto& [name, kind] : units) {
    vxproc::Request how;
    how.program = program;
    how.args = {"serve", "--service", kind};
    g_supervisor->add(name, how);
  }
  vxsvc::install(g_supervisor.get());
  // A service that fails to start is only logged; the supervisor stays installed for later starts
  // from the pages.
  if (!g_supervisor->startAll(3000)) vxcLog("Not every simulated service started.");
}

void removeServiceBackend() {
  // Uninstalled first, so that no pointer to a destroyed backend remains. Resetting the one that
  // was not created does nothing.
  vxsvc::install(nullptr);
  g_supervisor.reset();
  g_systemd.reset();
  manageServices::resetTiming();
}
