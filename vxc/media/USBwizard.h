// The boot-media wizard: a modal window over the main window that leads through a few pages (target disk,
// USB type, network, configuration source, configuration files, Raspberry Pi display, version) and then
// hands over to the boot media writers. One wizard at a time; everything runs on the UI thread.
#pragma once

#include "common/MAC.h"
#include "platform/htmlayout/htmlayout.h"
#include "platform/htmlayout/htmlayout_dom.hpp"
#include "platform/win/drives.h"
#include "platform/win/msgwin.h"

#include <cstdint>
#include <initializer_list>
#include <string>

// What the wizard makes: a boot medium for x86/x64 machines (a USB disk or its image) or a Raspberry Pi SD card.
enum wizardModeNumber : std::int32_t { sdCardWizard = 0, usbDiskWizard = 1 };
// How the medium is made.
enum usbTypeNumber : std::int32_t { bootableUsbDisk = 0, usbIsoImage = 1, sdCardMedium = 2 };
// Where the terminal takes its configuration from.
enum configSourceNumber : std::int32_t { configFromTftp = 0, configFromHttp = 1, configOnMedium = 2 };
// What the terminal's setup menu becomes: as it is, hidden ("hide_setup") or none ("no_setup").
enum setupTypeNumber : std::int32_t { setupShown = 0, setupHidden = 1, setupNone = 2 };

struct wizardState {
  wizardModeNumber wizardMode = sdCardWizard;
  usbTypeNumber usbType = bootableUsbDisk;
  configSourceNumber configSource = configFromTftp;
  setupTypeNumber setupType = setupShown;
  std::uint8_t pageKinds[10] = {};
  std::uint8_t pageCount = 0;
  std::int32_t currentPage = 0;
  std::uint32_t lastDriveMask = 0;  // bit n = drive letter 'A' + n of the last drive-list build
  bool showAllDisks = false;
  std::u16string targetRoot;  // the chosen drive's letter, ":\" appended by the Disk page's check
  HWND wizardWindow = nullptr;
  // The volume the Disk page's last check accepted: what the writers confirm and check again before they
  // touch the disk, so that a disk swapped behind the same letter is refused.
  vxdrives::Volume targetVolume;
  // The choices the pages hold when the medium is written; stored (HKCU "network", "country", "hash") only
  // when the write succeeded, as the writer's last step.
  struct choices {
    bool network = false;
    std::uint32_t networkChoice = 0;
    std::string country;
    bool hash = false;
    std::string hashText;
  } choicesToStore;
};

wizardState& wizard();

// ---- window, sequence and moves ----
void USBwizardDialog(bool sdCard);
// Opens the wizard window without running its modal loop (the dialog and the tests run the loop).
HWND USBwizard_open(bool sdCard);
vxwin::LRESULT USBwizardWndProc(HWND hwnd, vxwin::UINT msg, vxwin::WPARAM wParam, vxwin::LPARAM lParam);
void buildWizardHtml();
htmlayout::dom::element getWizardRoot();
void buildPageSequence();
void goToPage(int index);
bool onPanelActivated(htmlayout::dom::element tab);
void updateWizardCaptions();
void updateWizardButtons();
bool validateWizardPage();
bool onWizardKey(KEY_PARAMS& p);
bool wizardElementProc(void* tag, HELEMENT he, unsigned group, void* prms);

// ---- events, drive list and choices ----
bool onWizardEvent(BEHAVIOR_EVENT_PARAMS& p);
bool onWizardClick(htmlayout::dom::element clicked);
void refreshDiskList();
bool selectedDiskLetter(htmlayout::dom::element root);
bool selectedVersionName(htmlayout::dom::element root, std::u16string& path);
// The size text of the drive list: "%0.2f GB" above one GiB, whole MiB otherwise.
std::u16string diskSizeText(std::uint64_t totalBytes);
// The 32 lower-case hexadecimal digits of the setup password's digest (its first 16 UTF-8 bytes).
std::u16string setupPasswordHash(const std::u16string& password);
// The main window's one-second drive watch: keeps the drive layer's letters current while no wizard page
// shows them (the wizard's own timer rebuilds its list).
void fillUsbDiskList();

// The writers' side of the Disk page: its check run again on what the list shows now, the volume taken
// from that check and, when it is the volume the page accepted before, the confirmation that names it.
// False when the user declined or the disk changed (a message has been shown).
bool confirmTargetDisk();
// The confirmation's text: the root, then the device, its model and size.
std::u16string targetDiskConfirmationText(const vxdrives::Volume& v, const std::u16string& root);

// The checks of the network and configuration-source pages before they are left; each shows its own box.
bool validateNetworkPage(const htmlayout::dom::element& root);
bool validateConfigPage(const htmlayout::dom::element& root);
// A DNS server list: at most four dotted addresses separated by ";" or ",", no empty item at the end.
bool dnsListAccepts(const char16_t* text);
// The box of a fixed terminal address left empty or 0.0.0.0 (the wizard's Network page and the boot CD page).
inline constexpr const char16_t* kClientIPRequired = u"Нужно указать обязательный параметр \"IP терминала\".";

// ---- pages ----
std::u16string usbTypePageHtml();
std::u16string diskPageHtml();
std::u16string networkPageHtml();
std::u16string configSourcePageHtml();
std::u16string configFilesPageHtml();
std::u16string additionalParamsPageHtml();
std::u16string passwordPageHtml();
std::u16string wifiCountryOptionsHtml(const char* country);
std::u16string configSelectOptionsHtml(const char16_t* dottedMac);
std::u16string individualConfigRowsHtml();
void versionOptionsHtml();
std::u16string goodNoteHtml(const std::u16string& text);
std::u16string badNoteHtml(const std::u16string& text);

// ---- the wizard's remembered choices, HKCU "Software\Varnex" ----
bool saveSetupHash(const char* text);
bool loadSetupHash(std::u16string& out);
bool saveNetworkChoice(std::uint32_t network, const char* country);
bool loadNetworkChoice(std::uint32_t* network, std::string& country);
// Stores the choices the last write took from the pages (wizardState::choicesToStore) and forgets them.
void storeWizardChoices();

// ---- the medium's text files (written under wizard().targetRoot) and the boot media writers, which stage the
// medium's tree in a private temporary folder and commit it to the disk or turn it into the USB image ----
class fstream;

// ---- the medium's text files ----
bool writeMediaConfigs(const std::u16string& versionFolder);
bool writeNetworkKeys(fstream& stream, const htmlayout::dom::element& root);
bool writeWifiMedia(fstream& stream, const htmlayout::dom::element& root);
bool writeConfigSourceKeys(fstream& stream, const htmlayout::dom::element& root);
bool writeSetupPassword(const htmlayout::dom::element& root);
bool writeConfigFiles(const htmlayout::dom::element& root);
bool writeSyslinuxCfg();
bool writeIsolinuxCfg();
bool writeInstallReadme();
bool writePiConfigTxt(const htmlayout::dom::element& root);
bool writePiCmdline();
bool exportTerminalConfig(const MAC& mac, const std::u16string& path);
// A regular file, also behind a symbolic link (the bin folder links its tools and boot files).
bool regularFileAt(const std::u16string& path);
// The files a boot medium cannot do without (its loader, kernel, tools): true when each is a regular file, also
// behind a link. Otherwise a box names the first one missing (or a link that leads nowhere) and the result is
// false, before anything of the medium is made.
bool bootFilesPresent(std::initializer_list<std::u16string> paths);
// Copies a file to a path that must not exist yet; false (errno set) otherwise.
bool copyFileNoOverwrite(const std::u16string& from, const std::u16string& to);

// ---- the writers ----
bool writeBootMedia();
bool makeISOImage();
// Copies every file (no subfolders) of the version's "packages" folder into root's new "packages" folder.
// A symbolic link is copied as its target's content under the link's name when the target resolves to a file
// (or, where subfolders are copied, a folder) inside the program folder; a link that leads outside it, nowhere
// or into a loop is refused with a box naming it, and the copy fails.
bool copyPackages(const std::u16string& versionFolder, const std::u16string& root);
// Copies the files (and, with subfolders, the folders) of from into to, links as copyPackages with bound (a
// folder path) in the place of the program folder.
bool copyFolderResolvingLinks(const std::u16string& from, const std::u16string& to, bool subfolders,
                              const std::u16string& bound);
// Copies the version's "pi2\localboot" tree, subfolders included, into root; links as copyPackages.
bool copyPiBootFiles(const std::u16string& versionFolder, const std::u16string& root);
// syslinux, the master boot record's code and the active flag for the volume of a drive letter.
bool runSyslinux(const vxdrives::Volume& v, int disk);
