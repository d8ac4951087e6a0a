// The items of the editors' template and connection lists: an icon, the name, and the first options of the
// file as a preview. The editors insert the text into their pages and the skin's CSS lays it out.
//
// Names, keys and values come from files any administrator (or an imported file) may have written; they are
// HTML-escaped here, so a "<" or a quote in a name or a value stays text in the page.
#pragma once

#include <string>

class optionList;
class GUITemplatesFile;
class GUIConnectionsFile;

// cssClass, id, image and extraAttributes are the caller's markup (ASCII) and go in as they are; file and
// label are outside text (UTF-8) and are escaped, as are the keys and values of `options` (null: none).
// At most three options are shown; the third is followed by " ... ". `imageText` is what the icon tells a screen
// reader: empty when the label beside it says all (the icon is only drawn), else what the icon alone shows.
std::string policyListItemHtml(const char* cssClass, const char* id, const char* image, const char* extraAttributes,
                               const char* file, const char* label, const optionList* options,
                               const char* imageText = "");

// A template as it stands in the terminal's template list, or in the list of template files (asSource).
// A non-empty extraClass ("error_ver", "error_curr") marks the item and gives it the error tooltip.
std::string templateListItemHtml(const GUITemplatesFile& file, bool asSource, const char* extraClass);
// A connection file, labelled with its display name; the monitor-2 lists use the "M2_" class and id.
std::string connectionListItemHtml(const GUIConnectionsFile& file, const char* extraClass, bool monitor2);
