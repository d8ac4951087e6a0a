// The boot CD image page (utility 0): the terminal's IP settings, the version, the configuration source, the
// network medium and a skin are chosen on the page; generatecd stages the disc's tree in the temporary folder
// "varnex_iso_generator" and has bin/mkisofs make the ISO image of it.
#pragma once

#include "platform/htmlayout/htmlayout_dom.hpp"

#include <string>

class fstream;

std::u16string cdbootUtilityHtml();
std::u16string cdVersionOptionsHtml();
std::u16string cdConfigOptionsHtml();
std::u16string cdIndividualConfigRowsHtml();
std::u16string cdSkinRadiosHtml();

// The page's "Сформировать образ компакт-диска". True when the image was made or the save dialog cancelled;
// false after a failure, which has been shown or logged.
bool generatecd();

// ---- the steps of the build; staging is the tree's folder ending in "\", root the main page's root ----
bool cdSelectedVersion(const htmlayout::dom::element& root, std::u16string& versionFolder);
bool cdCopyPackages(const std::u16string& versionFolder, const std::u16string& staging);
bool cdWriteIsolinuxCfg(const std::u16string& staging);
bool cdWriteIpKeys(fstream& stream, const htmlayout::dom::element& root);
bool cdWriteConfigSource(fstream& stream, const htmlayout::dom::element& root, const std::u16string& staging);
bool cdWriteConfigFiles(const htmlayout::dom::element& root, const std::u16string& staging);
bool cdWriteNetworkMedia(fstream& stream, const htmlayout::dom::element& root);
bool cdCopySkin(const htmlayout::dom::element& root, const std::u16string& staging);
// Every file (no subfolder, no link) of source into target; both end in "\". An existing file is replaced.
bool copyFolderFiles(const std::u16string& source, const std::u16string& target);
