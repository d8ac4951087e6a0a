// The utility pages about terminals and versions: hidden terminals (11), the remote-desktop speed test (12),
// terminal versions (13), the terminal groups editor (15) and the update images of the versions (17).
#pragma once

#include "platform/htmlayout/htmlayout_dom.hpp"

#include <cstdint>
#include <string>
#include <vector>

struct groupRecord;

// ---- hidden terminals ----
std::u16string hiddenterminalUtilityHtml();
void hiddenTerminalRowsHtml(std::u16string& out);
void saveHiddenList();

// ---- terminal versions ----
std::u16string versionsUtilityHtml();
// Appends the rows and collects the distinct shown versions, ascending.
void versionRowsHtml(std::u16string& out, std::vector<std::u16string>& seen);
void tickTerminalsByVersion(const char* version);
// False when the terminal is unknown or its "version" file could not be written: the terminal then keeps what
// its folder holds and is not restarted; failure gets the file and the reason (null: a box shows them).
bool setTerminalVersion(const char16_t* macText, const char* version, bool restart, std::u16string* failure = nullptr);
void selectVersion();
void selectAllVersions();
void selectNoneVersions();
void changeToVersion();

// ---- terminal groups ----
std::u16string groupslistUtilityHtml();
std::u16string groupRowHtml(const groupRecord& record, const std::u16string& number);
std::u16string groupIpEditHtml(const groupRecord& record, const std::u16string& number);
std::u16string groupMaskEditHtml(const groupRecord& record, const std::u16string& number);
// Without a record: disabled and empty.
std::u16string groupNameEditHtml(const groupRecord* record, const std::u16string& number);
// The smallest free group number, 0 when none is free.
std::uint32_t newGroupId();
// The mask bits of a mask text (a count or a dotted mask), 0 when it is no mask; stored in the record when one
// is given and the text is a mask.
std::uint32_t parseGroupRow(const std::u16string& maskText, groupRecord* record);
bool readGroupRow(htmlayout::dom::element row, groupRecord& record);
// Takes the pseudo-terminals of the groups out of the terminal tables and deletes them, except those of the
// numbers kept. The current terminal is never left pointing at a deleted one.
void removeGroupEntries(const std::vector<std::uint32_t>& keep = {});
void addGroup();
void group_delete(htmlayout::dom::element button);
void group_up(htmlayout::dom::element button);
void group_down(htmlayout::dom::element button);
void group_config(htmlayout::dom::element button);
void saveGroupsList();
void restoreGroupsList();

// ---- remote-desktop speed test ----
std::u16string speedUtilityHtml();
// True when results were written into the page.
bool startMeasure();
// The result text of a measurement; receiveDone false gives the line that nothing came back.
std::u16string speedResultText(std::uint32_t sentCount, std::uint32_t sentMs, const std::u16string& terminalCount,
                               bool receiveDone, std::uint32_t receivedCount, std::uint32_t receivedMs);

// ---- update images ----
std::u16string updateImagesUtilityHtml();
void openImage(const char16_t* version);
void removeImage(const char16_t* version);
void generateImage(const char16_t* version);
