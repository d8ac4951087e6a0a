// The utilities pane on the headless engine: the dispatch of its behavior events, the inline reactions, the IP
// input check, the service pages against a scripted service backend and against the supervisor, the HTTPS
// administrator password and the setup-password hash page.
#include "common/DHCPIgnoreMACs.h"
#include "common/aes_encrypt.h"
#include "common/fileio.h"
#include "common/manageServices.h"
#include "platform/htmlayout/input.h"
#include "platform/win/files.h"
#include "platform/win/services.h"
#include "tests/support/mainPageFixture.h"
#include "tests/support/toolProcess.h"
#include "tests/vxc/utilities/scriptedServices.h"
#include "vxc/page/consoleState.h"
#include "vxc/shell/mainEvents.h"
#include "vxc/shell/mainPage.h"
#include "vxc/terminals/logRouting.h"
#include "vxc/utilities/utilities.h"
#include "vxc/utilities/utilityPages.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Drives the utility pages through the main window's event handler and checks three kinds of
// result: the names of the handlers that ran, the state the page is left in, and what reached the
// services, message boxes and files. Handlers report their names through utilityDispatchTrace into
// one static list, which outlives a test and so is cleared before each use. The fixture swaps in a
// scripted service backend and waits that do not sleep, and takes them out again before the base
// fixture goes. Tests put a page up with show or their own markup with fill, then either click
// through the engine or hand the event straight to the handler with raise.
std::vector<std::string>& traced() {
  static std::vector<std::string> actions;
  return actions;
}

// Names are appended in call order, so comparing the whole list checks the order of the handlers
// and that none ran twice, as well as which ones ran.
void traceAction(const char* action) { traced().push_back(action); }

// Shared ground of all the tests here. The backend is a member installed by address, so it has to
// be uninstalled before the fixture is destroyed; tests change its states and rights directly
// between steps.
class utilitiesTest : public vxctest::mainPageFixture {
 protected:
  utilitiesTest() : mainPageFixture(0x7C40) {}
  vxctest::scriptedServices services;
  int watchTries = 0;

  // The base set-up comes first because the rest works on the console and page it provides. The
  // trace is emptied before the hook goes in, as names from an earlier test in the same process
  // would still be in the static list.
  void SetUp() override {
    mainPageFixture::SetUp();
    aesResetSettings();
    traced().clear();
    utilityDispatchTrace = traceAction;
    vxsvc::install(&services);
    // A restart waits on the UI thread between its stop and its start; with an empty wait the
    // tests run through it without a delay.
    manageServices::timing().uiWait = [](int) {};
    // The lambda holds this, so it must not be called once the fixture is gone. TearDown therefore
    // waits for the watches first and resets the timing afterwards.
    manageServices::timing().watchWait = [this](int) { ++watchTries; };
    console().consoleMode = toolsMode;
    loadMainDocument();
    // Ties the loaded document to the same procedure that raise calls directly, so a click made
    // through ui goes the engine's own way to the handlers. It has to follow loadMainDocument,
    // which supplies the page it is attached to.
    HTMLayoutWindowAttachEventHandler(page, mainEventProc, nullptr, HANDLE_BEHAVIOR_EVENT);
  }
  // The order matters: running watches finish while the backend and the wait lambda are still in
  // place, then the hook, the backend and the timing are taken out, and the base fixture is torn
  // down last.
  void TearDown() override {
    // A start watch a click began ends before what it may touch goes.
    EXPECT_TRUE(manageServices::waitForWatches(10000));
    utilityDispatchTrace = nullptr;
    vxsvc::install(nullptr);
    manageServices::resetTiming();
    mainPageFixture::TearDown();
  }
  // Builds the page for a utility number, the plain integer that the test tables carry. Whatever a
  // page reads while it is built, such as a service's state, must be set before this call; a later
  // change needs another show or a handler that refreshes the page.
  void show(int utility) {
    console().currentUtility = static_cast<utilityNumber>(utility);
    buildMainPage();
    ui.pump();
  }
  // Puts markup in place of the utility page.
  void fill(const std::string& html) {
    // Any page with the div#utility_fill container would do as a host. Building it anew on each
    // call also drops the markup and element states of the previous table row.
    show(11);
    ui.find("div#utility_fill").set_html(html);
  }
  // Raises the event on the element as the engine delivers it; true when the main handlers took it.
  bool raise(const std::string& selector, unsigned code) {
    // Skips the engine's own delivery: the element is both the source and the target of the event,
    // and the code is passed as given. This allows events that a click cannot produce, such as a
    // sinking copy or a popup dismissal without a popup.
    htmlayout::dom::element e = ui.find(selector);
    EXPECT_TRUE(e.is_valid()) << selector;
    BEHAVIOR_EVENT_PARAMS p{};
    p.cmd = code;
    p.he = e;
    p.heTarget = e;
    // The parameters live on this stack frame, which is enough because the handler is called
    // synchronously.
    return mainEventProc(nullptr, e, HANDLE_BEHAVIOR_EVENT, &p);
  }
  std::string keyFile() const { return install.folder(9) + "HTTPS_key.vxc"; }
};

// ---------------------------------------------------------------- the dispatch table

TEST_F(utilitiesTest, everyClickRowRunsItsHandlerOnceAndTheMainHandlersDoNotKnowTheId) {
  // One click and the exact list of names it must leave in the trace; an empty list means that the
  // click must reach no traced handler.
  struct row {
    const char* markup;  // the clicked element, id "x" unless the markup says otherwise
    std::vector<std::string> actions;
  };
  // The expected order is part of the check. For generateImage with a version the groups mark
  // comes after the handler, while for saveRanges it comes before, so the image buttons are tested
  // ahead of the mark and the other ids after it. Where ids differ only in case, the rows pin
  // which comparisons ignore it: GenerateCD and GROUP_Delete7 match, SaveBootType and addgroup do
  // not.
  const row rows[] = {
      {"<button id=openImage version=7.1.15>", {"openImage"}},
      {"<button id=removeImage version=7.1.15>", {"removeImage"}},
      {"<button id=generateImage version=7.1.15 handleGroupEvent=1>", {"generateImage", "groupsChanged"}},
      // Without a version an image button does nothing.
      {"<button id=openImage>", {}},
      {"<button id=removeImage version=''>", {}},
      {"<button id=generateImage>", {}},
      {"<button id=groupAll_check type=checkbox>", {"groupAllChecked"}},
      {"<button id=saveBootType>", {"saveBootType"}},
      {"<button id=restoreBootType>", {"restoreBootType"}},
      {"<button id=utilitypass_info>", {"openPasswordHelp"}},
      {"<button id=utilitycdboot_info>", {"openHelpPage"}},
      {"<button id=generatecd>", {"generatecd"}},
      {"<button id=GenerateCD>", {"generatecd"}},
      {"<button id=service_logSave>", {"logging_saveCurrentLog"}},
      {"<button id=service_logClear>", {"logging_clearCurrentLog"}},
      {"<button id=service_logEnd>", {"logging_scrollToEnd"}},
      {"<button id=service_start>", {"utilityStartService"}},
      {"<button id=service_stop>", {"utilityStopService"}},
      {"<button id=service_restart>", {"utilityRestartService"}},
      {"<button id=https_change_password type=checkbox>", {"showHttpsPasswordBlock"}},
      {"<button id=save_httpspass>", {"saveHttpsPassword"}},
      {"<button id=view input=nothing>", {"togglePasswordView"}},
      {"<button id=editDelete>", {"clearRangeRow"}},
      {"<button id=startSearch>", {"startDhcpSearch"}},
      {"<button id=saveHiddenList>", {"saveHiddenList"}},
      {"<button id=restoreGroupsList>", {"restoreGroupsList"}},
      {"<button id=saveGroupsList>", {"saveGroupsList"}},
      {"<button id=restoreHiddenList>", {"showUtilityPage"}},
      {"<button id=saveIgnoreList>", {"DHCPIgnoreMACs::save"}},
      {"<button id=restoreIgnoreList>", {"restoreIgnoreList"}},
      {"<button id=addFromList>", {"ignoreList_addFromList"}},
      {"<button id=removeFromList>", {"ignoreList_removeFromList"}},
      {"<button id=ignoreListFlag name=ignoreFlag type=radio>", {"ignoreFlag"}},
      {"<button id=startMeasure>", {"startMeasure"}},
      {"<button id=selectAllVersions>", {"selectAllVersions"}},
      {"<button id=selectNoneVersions>", {"selectNoneVersions"}},
      {"<button id=selectVersion>", {"selectVersion"}},
      {"<button id=changeToVersion>", {"changeToVersion"}},
      {"<button id=versionTerminal type=checkbox>", {"versionTerminal"}},
      {"<button id=selectAll>", {"selectInterfaces"}},
      {"<button id=selectNone>", {"selectInterfaces"}},
      {"<button id=restoreInterfaces>", {"showUtilityPage"}},
      {"<button id=restoreRanges>", {"showUtilityPage"}},
      {"<button id=saveInterfaces>", {"saveInterfaces"}},
      {"<button id=saveRanges>", {"saveRanges"}},
      {"<button id=radioInterfacesAll name=radioInterfaces type=radio>", {"radioInterfaces"}},
      {"<button id=r1 name=defaultRouter type=checkbox>", {"defaultRouter"}},
      {"<button id=radioIPcd name=radioIP type=radio>", {"radioIP"}},
      {"<button id=radioConfigCD name=radioConfig type=radio>", {"radioConfig"}},
      {"<button id=group_delete7>", {"group_delete"}},
      {"<button id=GROUP_Delete7>", {"group_delete"}},
      {"<button id=addGroup>", {"addGroup"}},
      {"<button id=group_up3>", {"group_up"}},
      {"<button id=group_down3>", {"group_down"}},
      {"<button id=group_config3>", {"group_config"}},
      {"<button id=utility_view>", {"masterPassword_toggleView"}},
      {"<button id=utility_view2>", {"masterPassword_toggleView"}},
      {"<button id=restoreVXRCSettings>", {"showUtilityPage"}},
      {"<button id=saveVXRCSettings>", {"vxrcStore_onSaveEncrypted"}},
      {"<button id=VXRC_saveplain name=VXRC_saveType type=radio>", {"VXRC_saveType"}},
      // Exact ids: a difference of case matches nothing, except for the CD button and the group prefixes.
      {"<button id=SaveBootType>", {}},
      {"<button id=service_Start>", {}},
      {"<button id=addgroup>", {}},
      {"<button id=nothing_known>", {}},
      // Without an id nothing happens, not even the groups mark.
      {"<button class=noid handleGroupEvent=1>", {}},
      // The groups mark goes with any other click and the tests go on.
      {"<button id=saveRanges handleGroupEvent=1>", {"groupsChanged", "saveRanges"}},
  };
  for (const row& r : rows) {
    // The rows hold just the opening tag; the caption and the closing tag are added here, so a new
    // row must open a button element.
    fill(std::string("<div class=utility_contents>") + r.markup + "x</button></div>");
    traced().clear();
    // The flag is sticky across rows, so it is cleared along with the trace; otherwise one marked
    // row would make the following rows look marked.
    console().groupsChanged = false;
    // Selects by position in the container and not by id, since the ids vary and one row has none.
    const bool mainTookIt = raise("div#utility_fill button", BUTTON_CLICK);
    EXPECT_EQ(traced(), r.actions) << r.markup;
    EXPECT_FALSE(mainTookIt) << r.markup;
    // The expected flag is derived from the expected names, so a row states it once. For the row
    // with only saveRanges it is false, and for the one that lists groupsChanged before saveRanges
    // it is true.
    const bool marked = std::find(r.actions.begin(), r.actions.end(), "groupsChanged") != r.actions.end();
    EXPECT_EQ(console().groupsChanged, marked) << r.markup;
  }
}

TEST_F(utilitiesTest, editChangesAndDismissedPopupsGoToTheirHandlers) {
  // Here the event code varies with the markup. The same saveRanges button that runs its handler
  // on a plain click must do nothing when the code carries the SINKING bit or is a state change.
  struct row {
    const char* markup;
    unsigned code;
    std::vector<std::string> actions;
  } rows[] = {
      {"<input id=utility_pass>", EDIT_VALUE_CHANGED, {"updatePasswordHash"}},
      {"<input id=a1 name=ipedit>", EDIT_VALUE_CHANGED, {"validateIpInput"}},
      {"<input class=noid handleGroupEvent=1>", EDIT_VALUE_CHANGED, {"groupsChanged"}},
      {"<input id=g handleGroupEvent=1 name=ipedit>", EDIT_VALUE_CHANGED, {"groupsChanged", "validateIpInput"}},
      {"<input id=other>", EDIT_VALUE_CHANGED, {}},
      {"<select id=networkMedia><caption>WiFi Wireless</caption></select>", POPUP_DISMISSED, {"networkMedia"}},
      {"<select id=iterfacesList></select>", POPUP_DISMISSED, {"onRangeInterfaceChosen"}},
      {"<select class=noid></select>", POPUP_DISMISSED, {}},
      // Other codes, and the sinking copies, do nothing.
      {"<button id=saveRanges>", unsigned(BUTTON_CLICK) | unsigned(SINKING), {}},
      {"<button id=saveRanges>", BUTTON_STATE_CHANGED, {}},
  };
  for (const row& r : rows) {
    // The SSID and channel elements are present for each row because the networkMedia reaction
    // changes them. The element under test sits alone in p#target, so one selector finds it
    // whatever its tag or id.
    fill(std::string("<div class=utility_contents><div id=divSSID></div><input id=SSID><div id=divChannel></div>"
                     "<select id=channel></select><p id=target>") +
         r.markup + "</p></div>");
    traced().clear();
    raise("p#target > *", r.code);
    EXPECT_EQ(traced(), r.actions) << r.markup;
  }
  // Nothing at all in the terminals mode.
  fill("<button id=saveRanges>x</button>");
  // The mode is switched after fill, so the page is still a utility page with a known button and
  // the mode alone accounts for the silence.
  console().consoleMode = terminalsMode;
  traced().clear();
  BEHAVIOR_EVENT_PARAMS p{};
  p.cmd = BUTTON_CLICK;
  p.he = ui.find("button#saveRanges");
  // Called directly, past mainEventProc, so that the check of the mode is shown to be in the
  // utility handler itself and not in a caller.
  onUtilityEvent(p);
  EXPECT_TRUE(traced().empty());
}

// ---------------------------------------------------------------- inline cases

TEST_F(utilitiesTest, radioGroupsEnableTheirBlocksAndInputs) {
  // The blocks are given without a class, yet the checks below expect exactly "radio_list" or
  // "radio_list disabled". The handler thus writes the whole attribute and does not add to or
  // remove from what was there.
  fill(
      "<div class=utility_contents>"
      "<button id=radioIPcd name=radioIP type=radio>a</button><button id=radioIPdhcp name=radioIP type=radio>b</button>"
      "<div id=divClientIP><input id=clientIP></div><div id=divNetmask><input id=netmask></div>"
      "<div id=divRouterIP><input id=routerIP></div><div id=divNameserverIP><input id=nameserverIP></div>"
      "<div id=divTftpIP><input id=tftpIP></div><div id=divTftpPrefix><input id=tftpPrefix></div>"
      "<button id=radioConfigCD name=radioConfig type=radio>c</button>"
      "<button id=radioConfigDownload name=radioConfig type=radio>d</button>"
      "<div id=divConfigSelect><select id=configSelect></select></div>"
      "<div id=divIndividualConfigSelect><table id=individualConfigSelect></table></div>"
      "<table id=tableInterfacesIP><tr><td><button name=interfaceIP type=checkbox>1</button>"
      "<button name=interfaceIP type=checkbox>2</button></td></tr></table>"
      "<button id=radioInterfacesAll name=radioInterfaces type=radio>all</button>"
      "<button id=radioInterfacesList name=radioInterfaces type=radio>list</button>"
      "<button id=selectAll>s</button><button id=selectNone>n</button></div>");
  const char* inputs[] = {"input#clientIP",     "input#netmask", "input#routerIP",
                          "input#nameserverIP", "input#tftpIP",  "input#tftpPrefix"};
  // The DHCP choice is made first because the inputs start enabled: they must become disabled and
  // then be enabled again by the other radio, which shows both directions.
  ASSERT_TRUE(ui.click("button#radioIPdhcp"));
  for (const char* i : inputs) EXPECT_TRUE(ui.has_state(i, STATE_DISABLED)) << i;
  EXPECT_EQ(ui.attribute("div#divTftpPrefix", "class"), u"radio_list disabled");
  ASSERT_TRUE(ui.click("button#radioIPcd"));
  for (const char* i : inputs) EXPECT_FALSE(ui.has_state(i, STATE_DISABLED)) << i;
  EXPECT_EQ(ui.attribute("div#divClientIP", "class"), u"radio_list");

  // The configuration radios act on two different kinds of element, a select and a table, and on
  // the blocks around them; both must follow the same choice.
  ASSERT_TRUE(ui.click("button#radioConfigDownload"));
  EXPECT_TRUE(ui.has_state("select#configSelect", STATE_DISABLED));
  EXPECT_TRUE(ui.has_state("table#individualConfigSelect", STATE_DISABLED));
  EXPECT_EQ(ui.attribute("div#divIndividualConfigSelect", "class"), u"radio_list disabled");
  ASSERT_TRUE(ui.click("button#radioConfigCD"));
  EXPECT_FALSE(ui.has_state("select#configSelect", STATE_DISABLED));
  EXPECT_EQ(ui.attribute("div#divConfigSelect", "class"), u"radio_list");

  // Choosing all interfaces makes the single boxes pointless, so they are disabled together with
  // the two buttons that tick or clear them.
  ASSERT_TRUE(ui.click("button#radioInterfacesAll"));
  for (const auto& b : ui.find_all("button[name=interfaceIP]")) EXPECT_TRUE(b.get_state(STATE_DISABLED));
  EXPECT_TRUE(ui.has_state("button#selectAll", STATE_DISABLED));
  ASSERT_TRUE(ui.click("button#radioInterfacesList"));
  for (const auto& b : ui.find_all("button[name=interfaceIP]")) EXPECT_FALSE(b.get_state(STATE_DISABLED));
  EXPECT_FALSE(ui.has_state("button#selectNone", STATE_DISABLED));

  // This has to come after the list radio, which enabled these buttons again. Ticking all first
  // gives the clearing click something to undo.
  ASSERT_TRUE(ui.click("button#selectAll"));
  for (const auto& b : ui.find_all("button[name=interfaceIP]")) EXPECT_TRUE(b.get_state(STATE_CHECKED));
  ASSERT_TRUE(ui.click("button#selectNone"));
  for (const auto& b : ui.find_all("button[name=interfaceIP]")) EXPECT_FALSE(b.get_state(STATE_CHECKED));
}

TEST_F(utilitiesTest, smallReactionsOfTheListPages) {
  // One page holds the elements of several unrelated list pages. Each reaction looks up its
  // neighbours by id or within its row, so the ids and the nesting here are part of the test.
  fill("<div class=utility_contents><div id=listText>?</div>"
       "<button id=ignoreListFlag name=ignoreFlag type=radio>l</button>"
       "<button id=ignoreExceptFlag name=ignoreFlag type=radio>e</button>"
       "<button id=versionTerminal type=checkbox>t</button>"
       "<div><button id=groupAll_check type=checkbox>g</button><input id=groupName disabled>"
       "<button id=groupConfig disabled>c</button></div>"
       "<table><tr><td><input id=router interface=192.0.2.77 value=10.0.0.1></td>"
       "<td><button id=r1 name=defaultRouter type=checkbox>d</button></td></tr></table>"
       "<select id=networkMedia><caption>Ethernet</caption></select>"
       "<div id=divSSID class=radio_list></div><input id=SSID><div id=divChannel></div><select id=channel></select>"
       "</div>");
  // The exception choice goes first, so that the flag has to reach 1 and then return to 0; the
  // text and the stored flag must change together each time.
  ASSERT_TRUE(ui.click("button#ignoreExceptFlag"));
  EXPECT_EQ(ui.text("div#listText"), u"ZAZODI отвечает терминалам:");
  EXPECT_EQ(consoleIgnoreList().flag, 1u);
  ASSERT_TRUE(ui.click("button#ignoreListFlag"));
  EXPECT_EQ(ui.text("div#listText"), u"Список игнорируемых терминалов:");
  EXPECT_EQ(consoleIgnoreList().flag, 0u);

  // The counter follows the tick in both directions: 0 to 1 on the first click and back to 0 on
  // the second. A handler that counted clicks would give 2.
  ASSERT_TRUE(ui.click("button#versionTerminal"));
  EXPECT_EQ(console().tickedTerminals, 1);
  ASSERT_TRUE(ui.click("button#versionTerminal"));
  EXPECT_EQ(console().tickedTerminals, 0);

  ASSERT_TRUE(ui.click("button#groupAll_check"));
  EXPECT_FALSE(ui.has_state("input#groupName", STATE_DISABLED));
  EXPECT_FALSE(ui.has_state("button#groupConfig", STATE_DISABLED));
  ASSERT_TRUE(ui.click("button#groupAll_check"));
  EXPECT_TRUE(ui.has_state("input#groupName", STATE_DISABLED));
  // The two controls are not symmetrical: unticking disables the name field again but leaves the
  // configuration button enabled.
  EXPECT_FALSE(ui.has_state("button#groupConfig", STATE_DISABLED));

  // The row's interface has gone: the router field stays as it was; unticked, it is editable again.
  ASSERT_TRUE(ui.click("button#r1"));
  EXPECT_EQ(ui.text("input#router"), u"10.0.0.1");
  EXPECT_FALSE(ui.has_state("input#router", STATE_DISABLED));

  // Raised by hand, since no popup is opened. The reaction goes by the caption text: with
  // "Ethernet" the wireless fields are disabled, and with "WiFi Wireless" below they are enabled
  // again.
  raise("select#networkMedia", POPUP_DISMISSED);
  EXPECT_EQ(ui.attribute("div#divSSID", "class"), u"radio_list disabled");
  EXPECT_TRUE(ui.has_state("select#channel", STATE_DISABLED));
  ui.find("select#networkMedia caption").set_text(std::u16string(u"WiFi Wireless"));
  raise("select#networkMedia", POPUP_DISMISSED);
  EXPECT_EQ(ui.attribute("div#divChannel", "class"), u"radio_list");
  EXPECT_FALSE(ui.has_state("input#SSID", STATE_DISABLED));
}

TEST_F(utilitiesTest, theIpCheckSetsTheWholeClassAndGivesBackItsReference) {
  struct row {
    const char16_t* text;
    const char16_t* cls;
  } rows[] = {
      {u"10.0.0.1", u""},           {u"0.0.0.0", u"error_ip"}, {u"10.0.0", u"error_ip"},
      {u"10.0.0.256", u"error_ip"}, {u"abc", u"error_ip"},     {u"", u""},
  };
  // The first input starts with an extra class, so the first row shows that a good address removes
  // "old" too and not just the error mark.
  fill("<div class=utility_contents><input id=ip name=ipedit class='old error_ip'>"
       "<input id=off name=ipedit disabled class=error_ip value=x></div>");
  // Counted after the markup is in place, so that only the checks themselves can change the
  // number. An element reference kept by the handler on any of its paths would leave the total
  // higher at the end.
  const std::size_t refs = htmlayout::debug_total_refs();
  for (const row& r : rows) {
    ui.find("input#ip").set_value(r.text);
    raise("input#ip", EDIT_VALUE_CHANGED);
    EXPECT_EQ(ui.attribute("input#ip", "class"), r.cls) << vxfs::toUtf8(r.text);
    // An accepted address leaves an empty class attribute; the attribute itself is not removed,
    // which reading its value alone would not tell.
    EXPECT_TRUE(ui.has_attribute("input#ip", "class"));
  }
  // A disabled input is not judged: its value "x" is no address, yet the error class is cleared.
  raise("input#off", EDIT_VALUE_CHANGED);
  EXPECT_EQ(ui.attribute("input#off", "class"), u"");
  EXPECT_EQ(htmlayout::debug_total_refs(), refs);
}

// ---------------------------------------------------------------- service pages

TEST_F(utilitiesTest, servicePagesShowTheStateAtTheirBuildAndTheirLog) {
  // One service state and the page it must give. The restart button has no column of its own
  // because it must match the stop button in each row.
  struct row {
    int utility;
    const char* name;
    std::uint32_t state;  // 0: not installed
    bool startEnabled, stopEnabled;
    const char16_t* title;
    int shownLog;
  } rows[] = {
      {3, "Varnex TFTP", vxsvc::stateStopped, true, false, u"Служба TFTP", 1},
      {4, "Varnex HTTP", vxsvc::stateRunning, false, true, u"Служба HTTP", 3},
      {6, "Varnex DHCP", vxsvc::statePaused, true, false, u"Служба DHCP", 2},
      {6, "Varnex DHCP", vxsvc::stateStartPending, false, false, u"Служба DHCP", 2},
      {5, "Varnex HTTPS", 0, false, false, u"Управление сервером по HTTPS", 4},
  };
  for (const row& r : rows) {
    services.states.clear();
    // A state of 0 leaves the service out of the map, so the backend's query fails with
    // errServiceDoesNotExist instead of returning a state.
    if (r.state) services.states[r.name] = r.state;
    show(r.utility);
    EXPECT_EQ(ui.text("div.utility_header"), r.title);
    EXPECT_EQ(console().shownLog, r.shownLog);
    // A paused service offers a start but no stop, and a pending one offers neither, so the two
    // flags are not simply opposites of each other.
    EXPECT_EQ(!ui.has_state("button#service_start", STATE_DISABLED), r.startEnabled) << r.utility;
    EXPECT_EQ(!ui.has_state("button#service_stop", STATE_DISABLED), r.stopEnabled) << r.utility;
    EXPECT_EQ(!ui.has_state("button#service_restart", STATE_DISABLED), r.stopEnabled) << r.utility;
    for (const char* id : {"button#service_logSave", "button#service_logClear", "button#service_logEnd",
                           "widget#service_log[type=logview]", "widget#log_scrollbar[type=vscrollbar]"})
      EXPECT_TRUE(ui.exists(id)) << id;
    EXPECT_EQ(ui.exists("div#div_HTTPS"), r.utility == 5);
  }
  // The HTTPS block follows the state: disabled when the service is missing or pending.
  EXPECT_TRUE(ui.has_attribute("div#div_HTTPS", "disabled"));
  // The page does not follow the backend by itself: after the state is changed it must be shown
  // again before the block is enabled. The check just above relies on the last table row having
  // left the HTTPS page up.
  services.states["Varnex HTTPS"] = vxsvc::stateStopped;
  show(5);
  EXPECT_FALSE(ui.has_attribute("div#div_HTTPS", "disabled"));

  // Without administrator rights: the message instead of the buttons, and no password block.
  services.administrator = false;
  show(5);
  EXPECT_FALSE(ui.exists("button#service_start"));
  EXPECT_FALSE(ui.exists("div#div_HTTPS"));
  EXPECT_NE(
      ui.text("div.utility_contents").find(u"Запустите конфигуратор под администратором, чтобы управлять службами."),
      std::u16string::npos);
  EXPECT_TRUE(ui.exists("button#service_logSave"));

  // The ignore list is a utility without a service. Both functions are called directly and must
  // answer with the ERROR text instead of picking some service.
  console().currentUtility = ignoreListUtility;
  EXPECT_EQ(serviceUtilityHtml(), u"ERROR");
  EXPECT_STREQ(currentServiceName(), "ERROR");
}

// The wheel over a service page's log moves that log a page, as over a terminal's: the log window draws what a
// turn would show on every page that shows a log, so a page whose log took no turn had the browser show it and
// take it back.
TEST_F(utilitiesTest, aServicePagesLogPagesByTheWheel) {
  // The document that SetUp loaded came before the skin, so it is loaded again. The log window
  // class registered here is unregistered at the end, to leave the process as it was for later
  // tests.
  installBuiltSkin();
  loadMainDocument();
  LoggingRegisterClass();
  const struct {
    int utility;
    logviewControl* log;
  } pages[] = {{3, &tftpLog}, {4, &httpLog}, {5, &httpsLog}, {6, &dhcpLog}};
  for (const auto& p : pages) {
    // A hundred lines give indexes 0 to 99, enough for a full page of 20 to be turned without
    // meeting the start of the log.
    for (int i = 0; i < 100; ++i) p.log->addLine(("service line " + std::to_string(i)).c_str());
    show(p.utility);
    console().logviewVisibleLines = 20;
    p.log->end();
    EXPECT_TRUE(ui.wheel("widget#service_log", 1)) << p.utility;  // away from the user: a page up
    EXPECT_EQ(p.log->viewIndex, 79) << p.utility;
    ui.wheel("widget#service_log", -1);
    EXPECT_EQ(p.log->viewIndex, 99) << p.utility;
    // The logs are not members of the fixture, so their lines would stay for later tests.
    p.log->clear();
  }
  vxwin::unregisterClass(u"loggingCtrl");
}

TEST_F(utilitiesTest, startStopAndRestartFromThePage) {
  // The state is set before the page is built, so the start button is enabled and can be clicked.
  services.states["Varnex TFTP"] = vxsvc::stateStopped;
  show(3);
  ASSERT_TRUE(ui.click("button#service_start"));
  EXPECT_EQ(services.states["Varnex TFTP"], vxsvc::stateRunning);
  EXPECT_TRUE(ui.has_state("button#service_start", STATE_DISABLED));
  EXPECT_FALSE(ui.has_state("button#service_stop", STATE_DISABLED));
  EXPECT_FALSE(ui.has_state("button#service_restart", STATE_DISABLED));

  services.asked.clear();
  // The browser sees the wait while the UI thread waits between the stop and the start.
  bool waitCursor = false;
  // Setting a null cursor returns the one shown until then, which is how it is read here; it is
  // put back at once so that the code under test finds it unchanged.
  manageServices::timing().uiWait = [&](int ms) {
    EXPECT_EQ(ms, 500);
    vxwin::HCURSOR shown = vxwin::setCursor(nullptr);
    vxwin::setCursor(shown);
    waitCursor = shown == vxwin::loadCursor(vxwin::IDC_WAIT);
  };
  ASSERT_TRUE(ui.click("button#service_restart"));
  EXPECT_TRUE(waitCursor);
  EXPECT_NE(vxwin::setCursor(nullptr), vxwin::loadCursor(vxwin::IDC_WAIT));
  // The previous lambda holds a reference to a local variable, so it is replaced while that
  // variable still exists.
  manageServices::timing().uiWait = [](int) {};
  EXPECT_EQ(services.asked, (std::vector<std::string>{"stop Varnex TFTP", "start Varnex TFTP"}));
  EXPECT_TRUE(ui.has_state("button#service_start", STATE_DISABLED));

  ASSERT_TRUE(ui.click("button#service_stop"));
  EXPECT_EQ(services.states["Varnex TFTP"], vxsvc::stateStopped);
  EXPECT_FALSE(ui.has_state("button#service_start", STATE_DISABLED));
  EXPECT_TRUE(ui.has_state("button#service_stop", STATE_DISABLED));

  // A restart of a stopped service: the stop is refused and nothing is started.
  services.asked.clear();
  // Called directly because the restart button is disabled while the service is stopped. The
  // backend refuses to stop a stopped service, and the list of requests shows that no start
  // followed.
  utilityRestartService();
  EXPECT_EQ(services.asked, std::vector<std::string>{"stop Varnex TFTP"});
  EXPECT_EQ(services.states["Varnex TFTP"], vxsvc::stateStopped);

  // A start that is refused logs its line twice, reports, and leaves the buttons.
  recorder.clear();
  // The state is changed behind the page's back: the buttons still show a stopped service while
  // the backend refuses to start a running one. The error is 1056, which is 0x420 in the same log
  // line, and the start button stays enabled because a refused start does not refresh the buttons.
  services.states["Varnex TFTP"] = vxsvc::stateRunning;
  utilityStartService();
  EXPECT_EQ(linesWith("Start service failed. Error 1056(0x00000420)."), 2);
  EXPECT_FALSE(ui.has_state("button#service_start", STATE_DISABLED));

  // Without rights nothing is asked.
  services.administrator = false;
  services.asked.clear();
  utilityStartService();
  utilityStopService();
  utilityRestartService();
  EXPECT_TRUE(services.asked.empty());
}

// The demo's way: the supervisor runs the simulated service, the page starts and stops it, and the start watch
// wakes its log.
TEST_F(utilitiesTest, theSupervisedSimulatedServiceStartsAndStopsFromItsPage) {
  // The test needs a separately built program and is skipped, not failed, where that program is
  // absent.
  const std::string tool = vxtest::toolPath("vxsim_service");
  if (tool.empty()) GTEST_SKIP() << "tools/vxsim_service is not built in this build folder";
  vxsvc::ServiceSupervisor supervisor;
  vxproc::Request how;
  how.program = tool;
  how.args = {"serve", "--service", "dhcp"};
  supervisor.add("Varnex DHCP", how);
  vxsvc::install(&supervisor);
  // A real process needs real time to change state, so both waits sleep here. With the empty waits
  // of the fixture the polling would run out of tries before the process had moved.
  manageServices::timing().uiWait = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
  manageServices::timing().watchWait = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };

  show(6);
  ASSERT_FALSE(ui.has_state("button#service_start", STATE_DISABLED));
  ASSERT_TRUE(ui.click("button#service_start"));
  EXPECT_TRUE(ui.has_state("button#service_start", STATE_DISABLED));
  // The starting values are the opposite of what a running service must give, so a query that
  // wrote nothing would fail the check.
  bool stopped = true, running = false;
  service_getState("Varnex DHCP", &stopped, &running);
  EXPECT_TRUE(running);

  ASSERT_TRUE(ui.click("button#service_stop"));
  service_getState("Varnex DHCP", &stopped, &running);
  EXPECT_TRUE(stopped);
  EXPECT_FALSE(ui.has_state("button#service_start", STATE_DISABLED));
  // The supervisor is a local variable and is destroyed before TearDown runs, so the scripted
  // backend is put back while the supervisor still exists.
  vxsvc::install(&services);
}

// ---------------------------------------------------------------- HTTPS password

TEST_F(utilitiesTest, theHttpsPasswordIsSetFromItsBlock) {
  // The service must be present and settled, as the password block is disabled for a missing or
  // pending one.
  services.states["Varnex HTTPS"] = vxsvc::stateRunning;
  show(5);
  EXPECT_EQ(ui.attribute("input#input_https_password", "novalue"), u"");
  // Position 0 means that the style begins with display:none, so the block is served folded.
  EXPECT_EQ(ui.attribute("div#div_password", "style").find(u"display:none"), 0u);
  const std::size_t refs = htmlayout::debug_total_refs();
  ASSERT_TRUE(ui.click("button#https_change_password"));
  EXPECT_EQ(htmlayout::debug_total_refs(), refs);
  std::u16string display;
  ui.find("div#div_password").get_style_attribute("display", display);
  EXPECT_EQ(display, u"block");
  ASSERT_TRUE(ui.click("button#https_change_password"));
  ui.find("div#div_password").get_style_attribute("display", display);
  EXPECT_EQ(display, u"none");

  // Empty: nothing asked, nothing written.
  ASSERT_TRUE(ui.click("button#save_httpspass"));
  EXPECT_TRUE(boxes.shown().empty());
  // No: nothing written.
  ui.find("input#input_https_password").set_value(u"admin pass");
  // The answer is set before the click because the question is asked and answered within it. After
  // a refusal the typed text stays in the field and no file is written.
  boxes.answer(vxwin::IDNO);
  ASSERT_TRUE(ui.click("button#save_httpspass"));
  ASSERT_EQ(boxes.shown().size(), 1u);
  EXPECT_EQ(boxes.shown()[0].box.text, u"Сохранить пароль службы HTTPS для пользователя admin?");
  EXPECT_FALSE(vxfs::exists(vxfs::consolePath(keyFile())));
  EXPECT_EQ(ui.text("input#input_https_password"), u"admin pass");
  // A character beyond one byte: refused after the question.
  ui.find("input#input_https_password").set_value(u"пароль");
  boxes.answer(vxwin::IDYES);
  ASSERT_TRUE(ui.click("button#save_httpspass"));
  // The boxes add up over the test: one question from the refused save, then a question and the
  // error from this one, which makes three and puts the error at index 2.
  ASSERT_EQ(boxes.shown().size(), 3u);
  EXPECT_EQ(boxes.shown()[2].box.text, u"Некорректный пароль.");
  EXPECT_FALSE(vxfs::exists(vxfs::consolePath(keyFile())));
  // Yes: 49 bytes, and the page again with the block folded and the password shown as set.
  ui.find("input#input_https_password").set_value(u"admin pass");
  boxes.answer(vxwin::IDYES);
  ASSERT_TRUE(ui.click("button#save_httpspass"));
  EXPECT_EQ(install.readFile(keyFile()).size(), 49u);
  EXPECT_EQ(install.readFile(keyFile())[0], '0');
  // The stored password is never put back into the field: the field is empty and its placeholder
  // says that one is set. The unticked checkbox shows that the page was built anew.
  EXPECT_EQ(ui.attribute("input#input_https_password", "novalue"), u"** encrypted **");
  EXPECT_EQ(ui.text("input#input_https_password"), u"");
  EXPECT_FALSE(ui.has_state("button#https_change_password", STATE_CHECKED));

  // The show/hide button switches the served input.
  ASSERT_TRUE(ui.click("div#div_password button#view"));
  EXPECT_EQ(ui.attribute("input#input_https_password", "type"), u"text");
  ASSERT_TRUE(ui.click("div#div_password button#view"));
  EXPECT_EQ(ui.attribute("input#input_https_password", "type"), u"password");
}

// ---------------------------------------------------------------- setup password

TEST_F(utilitiesTest, theSetupPasswordPageShowsTheHashOfTheFieldAtEveryKeystroke) {
  show(2);
  EXPECT_EQ(ui.text("div.utility_header"), u"Пароль для входа в Varnex Setup, HTTPS и удаленного управления");
  EXPECT_TRUE(ui.has_attribute("input#utility_hash", "readonly"));
  EXPECT_EQ(ui.text("input#utility_hash"), u"");
  EXPECT_EQ(ui.attribute("input#utility_hash", "maxlength"), u"32");
  // Works out the expected text with the same two functions the console offers, so the test checks
  // the link from field to hash and not the digest itself. Sixteen bytes written as two characters
  // each make 32, plus the terminator, hence 33; the field's maxlength is 32 as well.
  auto hashOf = [](const std::string& p) {
    std::uint8_t digest[16];
    passwordDigestBytes(reinterpret_cast<const std::uint8_t*>(p.data()), p.size(), digest);
    char hash[33];
    passwordHashText(digest, hash);
    return vxfs::fromUtf8(hash);
  };
  ASSERT_TRUE(ui.type("input#utility_pass", u"a"));
  EXPECT_EQ(ui.text("input#utility_hash"), hashOf("a"));
  // Sixteen characters are taken, all of them digested; a seventeenth is not taken.
  ui.type("input#utility_pass", u"bcdefghijklmnopXY");
  EXPECT_EQ(ui.text("input#utility_pass"), u"abcdefghijklmnop");
  EXPECT_EQ(ui.text("input#utility_hash"), hashOf("abcdefghijklmnop"));
  // Clearing the field gives the hash of an empty text, which differs from the freshly opened
  // page, where the hash field is empty until the first change.
  ui.set_value("input#utility_pass", u"");
  EXPECT_EQ(ui.text("input#utility_hash"), hashOf(""));

  ASSERT_TRUE(ui.click("button#view"));
  EXPECT_EQ(ui.attribute("input#utility_pass", "type"), u"text");
  EXPECT_TRUE(ui.exists("button#utilitypass_info.command.helpbutton"));
}

TEST_F(utilitiesTest, thePasswordHelpNeedsItsPage) {
  // Earlier reports are dropped so that the count of one belongs to this call alone; a missing
  // page must be reported once, under the source name of the utilities.
  recorder.clear();
  openPasswordHelp();
  EXPECT_EQ(recorder.reports().size(), 1u);
  EXPECT_EQ(recorder.reports()[0].source, "utilities");
}

}  // namespace
