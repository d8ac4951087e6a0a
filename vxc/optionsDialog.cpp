/*
 * Builds the HTML of the version select and turns the user's choice in it back into a plug-in. The
 * two directions meet in the visible text: the options show a version's name or kNoVersionText,
 * and the change handler reads the caption and looks the plug-in up by it. The selection of the
 * running option editor is also defined here.
 */
#include "vxc/optionsDialog.h"

#include "common/specLoad.h"
#include "common/textConv.h"
#include "common/versionController.h"
#include "common/vxcLog.h"
#include "platform/htmlayout/escape.h"
#include "platform/htmlayout/htmlayout_dom.hpp"
#include "platform/win/msgbox.h"

namespace {

constexpr const char* kSource = "optionsDialog";
constexpr char16_t kNoVersionText[] = u"Без версии";

std::u16string widen(const char* text) {
  std::u16string out;
  // The step through unsigned char keeps bytes above 0x7F from being sign-extended where char is
  // signed: 0xE9 becomes U+00E9, not U+FFE9. Null gives an empty text.
  for (const char* p = text; p && *p; ++p) out += static_cast<char16_t>(static_cast<unsigned char>(*p));
  return out;
}

void appendVersionOption(std::u16string& html, const char* name, const specRecord* spec) {
  // Folder names only begin with a version text; whatever follows is still outside text.
  const std::u16string shown = htmlayout::html_escape(widen(name));
  html += u"<option value=\"" + shown + u"\"";
  if (spec && strEqualNoCase(spec->version, name)) html += u" selected ";
  html += u">" + shown + u"</option>";
}

}  // namespace

optionEditorSelection currentOptionEditorSelection;

// Both indexes go back to -1, so isCommonPart() is true afterwards, and the configuration and
// version pointers are null.
void resetOptionEditorSelection() { currentOptionEditorSelection = optionEditorSelection{}; }

std::u16string optionsDialog_versionSelectHtml(const specRecord* spec, const char16_t* id) {
  std::u16string html = u"<select id=\"" + htmlayout::html_escape(id ? id : u"") + u"\" style=\"width:8em\">";
  bool defaultListed = false;
  for (std::int32_t i = 0; i < installedVersions.count(); ++i) {
    const char* name = installedVersions.getName(i);
    // A version without a plug-in is left out, since choosing it would only bring up the message
    // in optionsDialog_onVersionChanged.
    if (!name || !findSpecPlugin(name)) continue;
    if (strEqualNoCase(name, defaultSpecVersion)) defaultListed = true;
    appendVersionOption(html, name, spec);
  }
  if (!defaultListed && findSpecPlugin(defaultSpecVersion)) appendVersionOption(html, defaultSpecVersion, spec);
  html += u"<option value=\"noversion\"";
  if (!spec) html += u" selected ";
  html += u">";
  html += kNoVersionText;
  html += u"</option></select>";
  return html;
}

bool optionsDialog_onVersionChanged(HWND window, specPlugin** chosen) {
  htmlayout::dom::element root = htmlayout::dom::element::root_element(window);
  if (!root) {
    vxcLogError(kSource, __LINE__);
    return false;
  }
  // The id is fixed here although the builder takes any, so a select meant for this handler must
  // be built with "options_version".
  htmlayout::dom::element select = root.find_first("select#options_version");
  if (!select) {
    vxcLogError(kSource, __LINE__);
    return false;
  }
  htmlayout::dom::element caption = select.find_first("caption");
  if (!caption) {
    vxcLogError(kSource, __LINE__);
    return false;
  }
  const std::u16string text = caption.text();
  if (wstrEqualNoCase(text.c_str(), kNoVersionText)) {
    if (chosen) *chosen = nullptr;
    return true;
  }
  std::string narrow;
  // Undoes widen: the low byte of each character is the original byte of the name.
  for (char16_t c : text) narrow += static_cast<char>(c & 0xFF);
  specPlugin* plugin = findSpecPlugin(narrow.c_str());
  if (!plugin) {
    vxwin::messageBox(window, u"Для версии Varnex " + text + u" dll не найдена. Выберите, пожалуйста, другую версию.",
                      u"Внимание", vxwin::MB_OK);
    return false;
  }
  if (chosen) *chosen = plugin;
  return true;
}
