/*
 * Routes the events of the utility pages to the code that answers them. onUtilityEvent lets three
 * event codes through while the console is in tools mode, reads the id of the source element and
 * passes both to the popup, edit or click handler. Clicks are looked up in tables, by id first and
 * by name after that, so a new button needs a row and not another branch. The radio and check box
 * reactions enable, disable or relabel elements near the clicked one or found by selector from the
 * page. The remaining functions check an address field, hold the one ignore list and open help
 * pages.
 */
#include "vxc/utilities/utilities.h"

#include "common/DHCPIgnoreMACs.h"
#include "common/aes_encrypt.h"
#include "common/consoleMessages.h"
#include "common/fileio.h"
#include "common/httpsKeyFile.h"
#include "common/ipv4Text.h"
#include "common/manageServices.h"
#include "common/netInterfaces.h"
#include "common/textCompare.h"
#include "common/vxcLog.h"
#include "platform/htmlayout/htmlayout_dom.hpp"
#include "platform/win/files.h"
#include "platform/win/msgbox.h"
#include "platform/win/registry.h"
#include "platform/win/services.h"
#include "vxc/page/clickTable.h"
#include "vxc/page/consoleState.h"
#include "vxc/page/logWindow.h"
#include "vxc/page/notifyCallback.h"
#include "vxc/page/pageElements.h"
#include "vxc/remote/vxrc_master_password.h"
#include "vxc/terminals/logRouting.h"
#include "vxc/utilities/utilities_cd.h"
#include "vxc/utilities/utilities_network.h"
#include "vxc/utilities/utilities_store.h"
#include "vxc/utilities/utilities_terminals.h"
#include "vxc/utilities/utilityPages.h"

#include <cerrno>
#include <cstring>
#include <thread>

using htmlayout::dom::element;

// While set, it is told the name of an action just before that action runs; while null, nothing is
// traced.
void (*utilityDispatchTrace)(const char* action) = nullptr;

namespace {

constexpr const char* kSource = "utilities";

// Callers pass their own __LINE__, so the number in the log tells which check of this file failed.
void reportError(int line) { vxcLogError(kSource, line); }

void ran(const char* action) {
  if (utilityDispatchTrace) utilityDispatchTrace(action);
}

// A missing attribute becomes an empty string, so callers can compare without a null test, but
// cannot tell a missing attribute from an empty one.
std::u16string attributeOf(element e, const char* name) {
  const char16_t* v = e.get_attribute(name);
  return v ? std::u16string(v) : std::u16string();
}

// win_setElementClass / win_setElementState of one block and its input, as the radio cases walk them; false
// (already reported) when one is missing, so the case stops there.
bool setBlockAndInput(const char* block, const char* input, bool enabled) {
  // The class goes first: when the block cannot be set, its input keeps the state it had.
  if (!win_setElementClass(block, enabled ? u"radio_list" : u"radio_list disabled")) return false;
  // The first mask holds the bits to set and the second the bits to clear, so enabling means
  // clearing STATE_DISABLED.
  return enabled ? win_setElementState(input, 0, STATE_DISABLED) : win_setElementState(input, STATE_DISABLED, 0);
}

bool setState(const char* selector, bool enabled) {
  return enabled ? win_setElementState(selector, 0, STATE_DISABLED) : win_setElementState(selector, STATE_DISABLED, 0);
}

// The radio pairs: true for "on" checked or "off" not checked; every other element of the group counts as off.
bool radioOn(const std::u16string& id, bool isChecked, const char16_t* on, const char16_t* off) {
  // Either radio of a pair gives the same answer. With radioIPcd as "on" and radioIPdhcp as "off",
  // radioIPcd checked and radioIPdhcp unchecked both give true, while radioIPdhcp checked gives
  // false.
  return (id == on && isChecked) || (id == off && !isChecked);
}

// ---------------------------------------------------------------- inline cases

void networkMediumChosen(element select) {
  element caption = select.find_first("caption");
  // The choice is told by the caption's exact text, so a caption reworded in the page must be
  // changed here too. A select without a caption counts as not wireless, and both blocks are
  // disabled.
  const bool wifi = caption && caption.text() == u"WiFi Wireless";
  if (!setBlockAndInput("div#divSSID", "input#SSID", wifi)) return;
  setBlockAndInput("div#divChannel", "select#channel", wifi);
}

void groupAllChecked(element box) {
  // The fields are found by position: the name must directly follow the box, and the config must
  // directly follow the name. Anything put between them in the page would be switched instead.
  element name = box.next_sibling();
  if (!name) {
    reportError(__LINE__);
    return;
  }
  setEnabled(name, isChecked(box));
  element config = name.next_sibling();
  if (!config) {
    reportError(__LINE__);
    return;
  }
  // The config is enabled whether the box is ticked or not; only the name follows the tick.
  setEnabled(config, true);
}

void ignoreModeChosen(element radio, const std::u16string& id) {
  // The text to change is looked up from the clicked radio's own page block, not from the document
  // root.
  element contents = radio.select_parent("div[class='utility_contents']");
  element text = contents ? contents.find_first("div#listText") : element();
  if (!text) {
    reportError(__LINE__);
    return;
  }
  const bool on = isChecked(radio);
  // Both radios lead to the same result: ignoreListFlag checked or ignoreExceptFlag unchecked
  // means the listed terminals are ignored (flag 0). The opposite cases, and an unknown id, give
  // flag 1, where the listed terminals are the ones answered.
  const bool ignoring = (id == u"ignoreExceptFlag" && !on) || (id == u"ignoreListFlag" && on);
  if (ignoring) {
    text.set_text(std::u16string(u"Список игнорируемых терминалов:"));
    // The caption and the flag change together, so the page shows the meaning the list now has.
    // This touches the shared list object; the saveIgnoreList button has an action of its own.
    consoleIgnoreList().setFlag(0);
  } else {
    text.set_text(std::u16string(u"ZAZODI отвечает терминалам:"));
    consoleIgnoreList().setFlag(1);
  }
}

void selectAllInterfaces(bool select) {
  element root = mainRoot();
  if (!root) {
    reportError(__LINE__);
    return;
  }
  find_all_to_vector boxes;
  root.find_all(&boxes, "button[name=interfaceIP]");
  for (element b : boxes.elements) {
    // Clears the checked bit and leaves the other state bits, such as disabled, as they are.
    if (select) b.set_state(STATE_CHECKED, 0, true);
    else b.set_state(0, STATE_CHECKED, true);
  }
}

void interfacesRadioChosen(const std::u16string& id, bool isChecked) {
  element root = mainRoot();
  if (!root) {
    reportError(__LINE__);
    return;
  }
  // An id that is neither of the two counts as "all", which disables the individual boxes.
  const bool list = radioOn(id, isChecked, u"radioInterfacesList", u"radioInterfacesAll");
  find_all_to_vector boxes;
  // Without the table the vector stays empty, and the two select buttons below are still switched.
  if (element table = root.find_first("table#tableInterfacesIP")) table.find_all(&boxes, "button[name='interfaceIP']");
  for (element b : boxes.elements) setEnabled(b, list);
  setState("button#selectAll", list);
  setState("button#selectNone", list);
}

// A ticked box fills the row's router field with the gateway of the interface named by the field's
// "interface" attribute and locks it; an unticked one unlocks the field and keeps its text.
void defaultRouterToggled(element box) {
  element row = box.select_parent("tr");
  // The first input of the row is taken as the router field, so it must stay ahead of any other
  // input there.
  element input = row ? row.find_first("input") : element();
  if (!input) {
    reportError(__LINE__);
    return;
  }
  if (!isChecked(box)) {
    setEnabled(input, true);
    return;
  }
  std::uint32_t address = 0;
  const std::u16string text = attributeOf(input, "interface");
  // An attribute that is no address, or one that belongs to no known interface, leaves the field's
  // text and state as they were, without a report.
  if (!parseIPv4Wide(text.c_str(), &address, nullptr)) return;
  const netInterface* found = netInterfaces::findByIP(address);
  if (!found) return;
  char dotted[16];
  ipToText(dotted, found->gateway);
  input.set_value(vxfs::fromUtf8(dotted));
  setEnabled(input, false);
}

void addressSourceChosen(const std::u16string& id, bool isChecked) {
  const bool fixed = radioOn(id, isChecked, u"radioIPcd", u"radioIPdhcp");
  static const std::pair<const char*, const char*> pairs[] = {
      {"div#divClientIP", "input#clientIP"}, {"div#divNetmask", "input#netmask"},
      {"div#divRouterIP", "input#routerIP"}, {"div#divNameserverIP", "input#nameserverIP"},
      {"div#divTftpIP", "input#tftpIP"},     {"div#divTftpPrefix", "input#tftpPrefix"},
  };
  // Stops at the first pair with a missing element; the pairs before it keep their new state.
  for (const auto& [block, input] : pairs)
    if (!setBlockAndInput(block, input, fixed)) return;
}

void configSourceChosen(const std::u16string& id, bool isChecked) {
  const bool fromCd = radioOn(id, isChecked, u"radioConfigCD", u"radioConfigDownload");
  const char16_t* cls = fromCd ? u"radio_list" : u"radio_list disabled";
  // Each step runs only if the one before found its element, so a page lacking one of them is left
  // partly switched from that point on.
  if (!win_setElementClass("div#divConfigSelect", cls)) return;
  if (!setState("select#configSelect", fromCd)) return;
  if (!setState("table#individualConfigSelect", fromCd)) return;
  win_setElementClass("div#divIndividualConfigSelect", cls);
}

void storageTypeChosen(element radio) {
  element block = radio.parent() ? radio.parent().select_parent("div") : element();
  element encrypted = block ? block.find_first("button#VXRC_saveencrypted") : element();
  element area = block ? block.find_first("div#div_encrypted") : element();
  if (!encrypted || !area) {
    reportError(__LINE__);
    return;
  }
  // Follows the "encrypted" button rather than the clicked radio, so the same reaction serves
  // whichever radio of the group was clicked.
  setEnabled(area, isChecked(encrypted));
}

// ---------------------------------------------------------------- the three event codes

void onPopupDismissed(element source, const std::u16string& id) {
  // Popups are told apart by id alone, so one without an id has no reaction.
  if (id.empty()) return;
  if (id == u"networkMedia") {
    ran("networkMedia");
    networkMediumChosen(source);
  } else if (id == u"iterfacesList") {
    ran("onRangeInterfaceChosen");
    onRangeInterfaceChosen(source);
  }
}

void onEditChanged(element source, const std::u16string& id) {
  // Tested before the id, so that a group field without an id still marks the groups as changed.
  if (attributeOf(source, "handleGroupEvent") == u"1") {
    ran("groupsChanged");
    console().groupsChanged = true;
  }
  if (id.empty()) return;
  if (id == u"utility_pass") {
    ran("updatePasswordHash");
    updatePasswordHash(source);
  }
  // Matched by name, but reached only by fields that also have an id. It is not an alternative to
  // the cases above: one edit may pass through all three.
  if (attributeOf(source, "name") == u"ipedit") {
    ran("validateIpInput");
    HELEMENT he = source;
    // The element object drops its own reference when it is destroyed; without this extra one the
    // same reference would be released twice.
    HTMLayout_UseElement(he);  // the check releases the reference it is handed
    validateIpInput(he);
  }
}

// ---------------------------------------------------------------- the click routing

using buttonRun = void (*)(element source);
using imageRun = void (*)(const char16_t* version);

// Traces the row's action name or, where it has none, the row's own id. For rows matched by prefix
// that is the id in the table, not the longer id of the button.
template <class Run>
void ran(const clickRow<Run>& row) {
  if (!utilityDispatchTrace) return;
  if (row.action) {
    ran(row.action);
    return;
  }
  std::string id;  // the ids are ASCII
  for (char16_t c : row.id) id += char(c);
  ran(id.c_str());
}

// Gives a function without parameters the signature the table needs; the clicked element is
// dropped.
template <void (*F)()>
void plain(element) {
  F();
}

// A radio pair's reaction, told the radio's id and whether it is checked.
template <void (*F)(const std::u16string&, bool)>
void radioPair(element radio) {
  // The state is read when the click is handled, so the reaction works with what the radio shows
  // at that moment.
  F(attributeOf(radio, "id"), isChecked(radio));
}

// The image buttons of the update-images page; they run before the groups mark is set.
constexpr auto imageClicks = routeClicks<imageRun>({
    {u"openImage", openImage},
    {u"removeImage", removeImage},
    {u"generateImage", generateImage},
});

// Buttons told by their id.
constexpr auto idClicks = routeClicks<buttonRun>({
    {u"groupAll_check", groupAllChecked, "groupAllChecked"},
    {u"saveBootType", plain<saveBootType>},
    {u"restoreBootType", plain<restoreBootType>},
    {u"utilitypass_info", plain<openPasswordHelp>, "openPasswordHelp"},
    {u"utilitycdboot_info", [](element) { openHelpPage(u"vxiso.html"); }, "openHelpPage"},
    {u"service_logSave", plain<logging_saveCurrentLog>, "logging_saveCurrentLog"},
    {u"service_logClear", plain<logging_clearCurrentLog>, "logging_clearCurrentLog"},
    {u"service_logEnd", plain<logging_scrollToEnd>, "logging_scrollToEnd"},
    {u"service_start", plain<utilityStartService>, "utilityStartService"},
    {u"service_stop", plain<utilityStopService>, "utilityStopService"},
    {u"service_restart", plain<utilityRestartService>, "utilityRestartService"},
    {u"save_httpspass", plain<saveHttpsPassword>, "saveHttpsPassword"},
    {u"startSearch", [](element) { startDhcpSearch(); }, "startDhcpSearch"},
    {u"saveHiddenList", plain<saveHiddenList>},
    {u"restoreGroupsList", plain<restoreGroupsList>},
    {u"saveGroupsList", plain<saveGroupsList>},
    {u"restoreHiddenList", plain<showUtilityPage>, "showUtilityPage"},
    {u"saveIgnoreList", plain<saveIgnoreList>, "DHCPIgnoreMACs::save"},
    {u"restoreIgnoreList", plain<restoreIgnoreList>},
    {u"addFromList", plain<ignoreList_addFromList>, "ignoreList_addFromList"},
    {u"removeFromList", plain<ignoreList_removeFromList>, "ignoreList_removeFromList"},
    {u"generatecd", [](element) { generatecd(); }, nullptr, clickMatch::noCase},
    {u"https_change_password",
     [](element box) {
       HELEMENT he = box;
       HTMLayout_UseElement(he);  // handed over
       showHttpsPasswordBlock(he);
     },
     "showHttpsPasswordBlock"},
    {u"view", [](element b) { togglePasswordView(b, b.select_parent("div")); }, "togglePasswordView"},
    {u"editDelete", [](element b) { clearRangeRow(b); }, "clearRangeRow"},
    {u"startMeasure", [](element) { startMeasure(); }},
    {u"selectAllVersions", plain<selectAllVersions>},
    {u"selectNoneVersions", plain<selectNoneVersions>},
    {u"selectVersion", plain<selectVersion>},
    {u"changeToVersion", plain<changeToVersion>},
    {u"restoreInterfaces", plain<showUtilityPage>, "showUtilityPage"},
    {u"restoreRanges", plain<showUtilityPage>, "showUtilityPage"},
    {u"saveInterfaces", plain<saveInterfaces>},
    {u"saveRanges", plain<saveRanges>},
    {u"versionTerminal", [](element box) { console().tickedTerminals += isChecked(box) ? 1 : -1; }},
    {u"selectAll", [](element) { selectAllInterfaces(true); }, "selectInterfaces"},
    {u"selectNone", [](element) { selectAllInterfaces(false); }, "selectInterfaces"},
    {u"group_delete", group_delete, nullptr, clickMatch::noCasePrefix},
    {u"addGroup", plain<addGroup>},
    {u"group_up", group_up, nullptr, clickMatch::noCasePrefix},
    {u"group_down", group_down, nullptr, clickMatch::noCasePrefix},
    {u"group_config", group_config, nullptr, clickMatch::noCasePrefix},
    {u"utility_view", [](element b) { masterPassword_toggleView(vxapp::mainWindow(), b); },
     "masterPassword_toggleView"},
    {u"utility_view2", [](element b) { masterPassword_toggleView(vxapp::mainWindow(), b); },
     "masterPassword_toggleView"},
    {u"restoreVXRCSettings", plain<showUtilityPage>, "showUtilityPage"},
    {u"saveVXRCSettings", plain<vxrcStore_onSaveEncrypted>, "vxrcStore_onSaveEncrypted"},
});
// The image table is searched first and a hit there ends the click, so a row in idClicks with the
// same id would never run. The build stops instead.
static_assert(noIdInBoth(imageClicks, idClicks));

// Buttons told by their name, when no row answers their id: the radio groups and the router boxes.
constexpr auto nameClicks = routeClicks<buttonRun>({
    {u"ignoreFlag", [](element radio) { ignoreModeChosen(radio, attributeOf(radio, "id")); }},
    {u"radioInterfaces", radioPair<interfacesRadioChosen>},
    {u"defaultRouter", defaultRouterToggled},
    {u"radioIP", radioPair<addressSourceChosen>},
    {u"radioConfig", radioPair<configSourceChosen>},
    {u"VXRC_saveType", storageTypeChosen},
});

void onButtonClick(element source, const std::u16string& id) {
  // Needed for the name table too: a radio with a name but no id is not routed.
  if (id.empty()) return;
  const clickRow<imageRun>* image = imageClicks.find(id);
  if (image) {
    // A button that names no version names no update folder: the whole update-images folder is no target.
    const std::u16string version = attributeOf(source, "version");
    // Without a version the action is skipped, yet the click still counts as an image click and
    // ends below.
    if (!version.empty()) {
      ran(*image);
      image->run(version.c_str());
    }
  }
  // Set before the row runs, so an action that looks at the mark already finds this click counted.
  if (attributeOf(source, "handleGroupEvent") == u"1") {
    ran("groupsChanged");
    console().groupsChanged = true;
  }
  if (image) return;
  const clickRow<buttonRun>* row = idClicks.find(id);
  // The id wins over the name. A radio such as radioIPcd has no row of its own, so its name
  // radioIP leads to addressSourceChosen.
  if (!row) row = nameClicks.find(attributeOf(source, "name"));
  // A button in neither table is passed over without a report.
  if (!row) return;
  ran(*row);
  row->run(source);
}

}  // namespace

void onUtilityEvent(BEHAVIOR_EVENT_PARAMS& p) {
  // Events that arrive in another mode are dropped before their element is looked at.
  if (console().consoleMode != toolsMode) return;
  // Only the bubbling phase: the sinking copies of the same events carry the SINKING flag in the code.
  if (p.cmd != BUTTON_CLICK && p.cmd != EDIT_VALUE_CHANGED && p.cmd != POPUP_DISMISSED) return;
  element source(p.he);
  if (!source) return;
  const std::u16string id = attributeOf(source, "id");
  // The filter above leaves clicks as the only code for the default case; another code let through
  // there needs its own case, or it would be handled as a click.
  switch (p.cmd) {
    case POPUP_DISMISSED: onPopupDismissed(source, id); break;
    case EDIT_VALUE_CHANGED: onEditChanged(source, id); break;
    default: onButtonClick(source, id); break;
  }
}

// Built at the first call and kept for the rest of the run. Callers share this one object, so a
// flag set by ignoreModeChosen is seen by whoever asks for the list next.
DHCPIgnoreMACs& consoleIgnoreList() {
  static DHCPIgnoreMACs list;
  return list;
}

// Takes over one reference to the field and releases it on every path past the null test; a caller
// that goes on using the element must add a reference first.
void validateIpInput(HELEMENT handedOver) {
  if (!handedOver) return;
  element input(handedOver);
  // Released only after input has taken a reference of its own, so the element stays alive for the
  // checks below.
  HTMLayout_UnuseElement(handedOver);
  // A disabled field is not judged, and an error mark left from earlier is removed.
  if (!input.enabled() || input.get_state(STATE_DISABLED)) {
    input.set_attribute("class", u"");
    return;
  }
  const std::string text = input.utf8_text();
  // An empty field counts as not filled in yet, not as an error.
  if (text.empty()) {
    input.set_attribute("class", u"");
    return;
  }
  std::uint32_t address = 0;
  const bool valid = parseIPv4b(text.c_str(), &address) && address != 0;
  input.set_attribute("class", valid ? u"" : u"error_ip");
}

void openHelpPage(const char16_t* fileName) {
  std::u16string uri = u"file://";
  uri += std::u16string(fileio::folder(fileio::docs));
  // A null name adds nothing, which leaves the docs folder itself as the target.
  uri += fileName ? fileName : u"";
  win_shellOpen(uri);
}

void openPasswordHelp() {
  std::u16string path(fileio::folder(fileio::docs));
  path += u"dhcp.html";
  // The page opens in the browser that shows the console; a page that is not there has nothing to open it.
  if (vxfs::stat(path) != vxfs::Kind::file) {
    // Set by hand before the report, so that code reading errno there finds "no such file" and not
    // a value left by an earlier call.
    errno = ENOENT;
    reportError(__LINE__);
    return;
  }
  // The fragment is added only here, because it belongs to the address and not to the file name
  // checked above.
  win_shellOpen(u"file://" + path + u"#vxpassword");
}
