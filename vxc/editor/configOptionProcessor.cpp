// The editors inside the option editor window: the option rows with their marks, the editor that the
// version's plug-in draws for the selected option and the taking of its value, and the manual rows of names
// and values used when no plug-in is chosen.
#include "common/badString.h"
#include "common/heapmem.h"
#include "common/specLoad.h"
#include "common/textCompare.h"
#include "common/textEncoding.h"
#include "common/vxcLog.h"
#include "platform/htmlayout/htmlayout_dom.hpp"
#include "platform/win/msgbox.h"
#include "platform/win/msgwin.h"
#include "platform/win/utf.h"
#include "vxc/editor/effectiveValues.h"
#include "vxc/editor/optionsDialog.h"
#include "vxc/model/GUIConfigFile.h"
#include "vxc/model/specHost.h"
#include "vxc/page/internalErrorBox.h"
#include "vxc/page/markupWriter.h"
#include "vxc/page/pageElements.h"

#include <cstring>

namespace {

using htmlayout::dom::element;

constexpr const char* kSource = "optionsDialog";
// Size of the zeroed buffer a plug-in draws its editor markup into: 81920 bytes are 40960 UTF-16
// units. A value read back gets the smaller buffer below, 4096 bytes or 2048 units. bufferText
// stops at these limits even when no terminator was written.
constexpr std::uint32_t kEditorBufferBytes = 81920;
constexpr std::uint32_t kValueBufferBytes = 4096;

// The one state that all functions here share: the selected option, the working list, the edited
// configuration (null while a plain list is edited) and the dirty, applied and error flags.
optionsEditor& ed() { return optionsEditorState(); }
element windowRoot() { return element::root_element(ed().optionsWindow); }

// Keeps only the low byte of each unit, so it suits ASCII option names and row digits alone:
// U+0430 would turn into 0x30, the digit "0". Text that may hold other letters goes through
// vxutf::toUtf8 instead.
std::string lowBytes(const std::u16string& text) {
  std::string out;
  for (char16_t c : text) out += static_cast<char>(c & 0xFF);
  return out;
}

// The UTF-16 text a plug-in wrote into a buffer, never past its end.
std::u16string bufferText(const heapmem& buffer) {
  std::u16string out;
  if (!buffer.data) return out;
  // An odd last byte is dropped by the division, so the two-byte copy below never reads past the
  // buffer. The copy also spares the byte buffer from having to be aligned for char16_t.
  const std::size_t units = buffer.size / 2;
  for (std::size_t i = 0; i < units; ++i) {
    char16_t c;
    std::memcpy(&c, buffer.data + 2 * i, 2);
    if (!c) break;
    out += c;
  }
  return out;
}

// Folds three possible nulls (descriptor, processor, ops) into one, so the callers test the result
// once and then only the function they need.
const configOptionProcessorOps* opsOf(const optionDescriptor* d) {
  return d && d->processor ? d->processor->ops : nullptr;
}

std::u16string drawnEditor(const optionDescriptor* d, const char16_t* value) {
  const configOptionProcessorOps* ops = opsOf(d);
  if (!ops || !ops->draw) return std::u16string();
  heapmem buffer(kEditorBufferBytes, true);
  badString v(value);
  ops->draw(d->processor, asPluginBuffer(buffer), asPluginString(v), ed().readOnly ? 1 : 0);
  return bufferText(buffer);
}

std::u16string readEditor(const optionDescriptor* d, const element& area) {
  const configOptionProcessorOps* ops = opsOf(d);
  if (!ops || !ops->read) return std::u16string();
  heapmem buffer(kValueBufferBytes, true);
  const specElement e = toSpecElement(area);
  ops->read(d->processor, asPluginBuffer(buffer), &e);
  return bufferText(buffer);
}

// A processor without a check function counts as refusing: applyEditor then rejects every changed
// value of that option.
bool checkValue(const optionDescriptor* d, const std::u16string& value) {
  const configOptionProcessorOps* ops = opsOf(d);
  if (!ops || !ops->check) return false;
  badString v(value.c_str());
  return ops->check(d->processor, asPluginString(v)) != 0;
}

bool isVideo(const optionDescriptor* d) { return d && strEqualNoCase(d->name, "video"); }

// The value the editor starts from: what the selection sees in the configuration, or the list's own value
// and else the version's default.
std::u16string currentValue(const char* name) {
  if (ed().editedConfig) {
    const stroka<char16_t> v = GUIConfigFile::valueForSelection(name, ed().selection());
    return v.c_str() ? v.c_str() : u"";
  }
  return ed().workingList.get(name, ed().versionSpec);
}

// Hands the whole working list to the configuration at the current screen, connection and monitor.
// Without an edited configuration the list itself is the result and nothing happens, so callers
// need no test of their own.
void writeWorkingListIntoConfig() {
  if (ed().editedConfig)
    ed().editedConfig->setOptions(ed().workingList, ed().screenIndex, ed().connectionIndex, ed().monitor2);
}

void removeOptionForSelection(const char* name) {
  if (ed().editedConfig) ed().editedConfig->removeOption(name, ed().screenIndex, ed().connectionIndex, ed().monitor2);
}

// The errorValue class is more than a look: optionsDialog_checkManualRows searches the page for
// it. Either element may be null and is then skipped, but the error flag is set regardless.
void markInvalid(element field, element focus) {
  if (field) field.set_attribute("class", u"errorValue");
  if (focus) focus.set_state(STATE_FOCUS);
  ed().manualError = true;
}

bool sameNameNoCase(const char* a, const std::string& b) { return a && strEqualNoCase(a, b.c_str()); }

}  // namespace

std::u16string optionsDialog_rowsHtml() {
  markupWriter w;
  const specRecord* spec = ed().versionSpec;
  if (!spec) return w.str();
  for (std::int32_t i = 0; i < spec->count(); ++i) {
    const optionDescriptor* d = spec->byIndex(i);
    // One shared bit between the option's flags and the list's mask is enough to show it: flags 6
    // with mask 2 give a row, flags 6 with mask 1 do not. A hidden option is left out whatever its
    // other bits say.
    if (!d || (d->flags & SPEC_FLAG_HIDDEN) || !(d->flags & ed().workingList.mask())) continue;
    // The row's cell has no end tag of its own.
    w.raw(u"<tr>").single(u"td");
    if (ed().workingList.find(d->name)) w.attr(u"class", u"checked").attr(u"titleid", u"check-image");
    w.text(bytesToWide(d->name)).raw(u"</tr>\n");
  }
  return w.str();
}

void optionsDialog_selectOption() {
  element table = windowRoot().find_first("table#terminal_options");
  if (!table || table.children_count() == 0) {
    win_internalErrorBox(kSource, __LINE__, "_selectOption");
    return;
  }
  const optionDescriptor* d = ed().selectedOption;
  if (!d) return;
  // The first row stands in when no row carries the option's name, for example because the mask
  // filtered it out; the emptiness test above guarantees that it exists.
  element row = table.child(0);
  for (unsigned i = 0; i < table.children_count(); ++i) {
    element child = table.child(i);
    if (strEqualNoCase(lowBytes(child.text()).c_str(), d->name)) {
      row = child;
      break;
    }
  }
  METHOD_ROW_PARAMS params{{GRID_SELECT_ROW}, row};
  row.parent().call_behavior_method(&params.base);
}

void optionsDialog_showEditor() {
  element area = windowRoot().find_first("div#option_editor");
  if (!area) {
    vxcLogError(kSource, __LINE__);
    return;
  }
  // Cleared before the option is tested, so that with nothing selected the pane is left empty
  // instead of showing the previous option's editor.
  area.clear();
  const optionDescriptor* d = ed().selectedOption;
  if (!d) return;

  std::u16string value, sourceLine;
  if (ed().editedConfig) {
    stroka<char16_t> v;
    stroka<char> sourceName;
    const int code = GUIConfigFile::valueSourceForSelection(d->name, v, sourceName, ed().selection());
    value = v.c_str() ? v.c_str() : u"";
    const stroka<char16_t> source = valueSourceText(code, sourceName.c_str());
    sourceLine = markupWriter(u"<br><div class=\"editor_source\">Источник: ")
                     .open(u"i")
                     .attr(u"id", u"resultSource")
                     .text(source.c_str() ? source.c_str() : u"")
                     .end()
                     .raw(u"</div>")
                     .str();
  } else {
    value = ed().workingList.get(d->name, ed().versionSpec);
  }
  const std::u16string drawn = drawnEditor(d, value.c_str());
  // The plug-in draws its editor's markup; the option's name and value are text.
  markupWriter w(u"<div class=\"option_editor_outer\">");
  w.open(u"div").attr(u"class", u"option_editor");
  if (isVideo(d)) w.attr(u"style", u"width:44em; height:100%;");
  w.raw(drawn).end().raw(u"</div><div><div class=\"editor_value\">Значение: ").text(bytesToWide(d->name)).raw(u"=");
  w.open(u"i").attr(u"id", u"resultValue").text(value).end().raw(u"</div>").raw(sourceLine).raw(u"</div>");
  const std::u16string& html = w.str();
  area.set_html(vxutf::toUtf8(html));
  // The plug-in's value field has no label beside it: the option's name is its name for a screen reader.
  const std::u16string name = bytesToWide(d->name);
  for (element field : findAll(area, "[id^=editValue]")) field.set_attribute("aria-label", name.c_str());

  if (!ed().readOnly) {
    // Reading goes through the live fields, so it must follow set_html. The result line then shows
    // the value as the plug-in returns it, the same text applyEditor will compare and store. A
    // read-only window keeps the configured text.
    const std::u16string shown = readEditor(d, area);
    element result = area.find_first("i#resultValue");
    if (!result) {
      vxcLogError(kSource, __LINE__);
    } else {
      result.set_text(shown);
      result.update();
    }
  }
  optionsDialog_videoEditor();
  if (ed().optionsWindow) vxwin::sendMessage(ed().optionsWindow, vxwin::WM_ACTIVATE, 0, 0);
}

void optionsDialog_showManualText() {
  element manual = windowRoot().find_first("div#option_manual");
  if (!manual) {
    vxcLogError(kSource, __LINE__);
    return;
  }
  manual.clear();
  const optionDescriptor* d = ed().selectedOption;
  if (d && d->manual && *d->manual) manual.set_html(vxutf::toUtf8(d->manual));
}

// Stores what the editor on screen holds, then draws the editor of the option now selected. With a
// row handle the selection moves to that row first; with null the current option is stored and
// redrawn. False means the value was refused, or the row or editor could not be resolved.
bool optionsDialog_applyEditor(HELEMENT rowHandle) {
  const optionDescriptor* previous = ed().selectedOption;
  if (rowHandle) {
    const std::string name = lowBytes(element(rowHandle).text());
    // The selection moves before the old value is taken, yet the page still shows the old option's
    // fields. That is why everything below reads, checks and stores through `previous`, and why
    // the redraw comes last.
    ed().selectedOption = specDescriptor(ed().versionSpec, name.c_str());
    if (!ed().selectedOption) return false;
    if (ed().selectedOption == previous) return true;
  }
  element area = windowRoot().find_first("div#option_editor");
  if (!area || !previous) {
    vxcLogError(kSource, __LINE__);
    return false;
  }
  const std::u16string newValue = readEditor(previous, area);
  if (!ed().readOnly) {
    // Letter case is part of a value (passwords, paths, names on the terminal): only an identical text is
    // no change and only an identical text is the default.
    if (newValue != currentValue(previous->name)) {
      if (!checkValue(previous, newValue)) {
        vxwin::messageBox(ed().optionsWindow, u"Указано неверное значение", u"Ошибка", vxwin::MB_OK);
        // A refused value keeps its editor: the selection goes back to the old option in the state
        // and in the table, and returning before the redraw leaves the typed text on screen for
        // correction.
        ed().selectedOption = previous;
        optionsDialog_selectOption();
        return false;
      }
      const bool isDefault = previous->defaultValue && newValue == previous->defaultValue;
      if (isDefault && ed().editedConfig) {
        // The option's own entry is taken out first, to learn what the selection sees without it.
        // Say the default is "on", another source gives "off" and the user enters "on": removal
        // alone would uncover "off", so "on" is stored explicitly. If the default shows through,
        // no entry is needed.
        removeOptionForSelection(previous->name);
        stroka<char16_t> v;
        stroka<char> sourceName;
        if (GUIConfigFile::valueSourceForSelection(previous->name, v, sourceName, ed().selection()) !=
            valueFromDefault) {
          ed().workingList.set(previous->name, newValue.c_str(), ed().versionSpec);
          writeWorkingListIntoConfig();
          optionsDialog_markCheckedRows(previous->name, true);
        } else {
          ed().workingList.remove(previous->name);
          optionsDialog_markCheckedRows(previous->name, false);
        }
      } else if (isDefault) {
        ed().workingList.remove(previous->name);
        optionsDialog_markCheckedRows(previous->name, false);
      } else {
        ed().workingList.set(previous->name, newValue.c_str(), ed().versionSpec);
        writeWorkingListIntoConfig();
        optionsDialog_markCheckedRows(previous->name, true);
      }
      ed().dirty = true;
    }
  }
  optionsDialog_setDirty(ed().dirty);
  optionsDialog_showManualText();
  optionsDialog_showEditor();
  return true;
}

// Changes the mark of a single row in place, with the same class and titleid that
// optionsDialog_rowsHtml writes, so the table keeps its selection and scroll position. The first
// row whose text matches the name ends the search.
void optionsDialog_markCheckedRows(const char* name, bool on) {
  element table = windowRoot().find_first("table#terminal_options");
  if (!table) {
    vxcLogError(kSource, __LINE__);
    return;
  }
  for (unsigned i = 0; i < table.children_count(); ++i) {
    element row = table.child(i);
    if (!strEqualNoCase(lowBytes(row.text()).c_str(), name ? name : "")) continue;
    element cell = row.child(0);
    if (!cell) return;
    cell.set_attribute("class", on ? u"checked" : u"");
    cell.set_attribute("titleid", on ? u"check-image" : u"");
    cell.update();
    return;
  }
}

// Does nothing for options other than video. It needs the markup already in the page, so
// optionsDialog_showEditor calls it after set_html, to bring the chosen entry of the list into
// view.
void optionsDialog_videoEditor() {
  if (!isVideo(ed().selectedOption)) return;
  element widget = windowRoot().find_first("widget#editValue");
  if (!widget) return;
  element chosen = widget.find_first("option[selected]");
  if (chosen) chosen.scroll_to_view();
  widget.update();
}

// Builds the video option's text from separate entries of the working list, in a fixed order. With
// resolution "1920x1080", refresh "60" and connector "HDMI-1" the result is "1920x1080,60
// Hz,HDMI-1". A call naming an option other than the selected one is ignored.
void optionsDialog_composeDisplayValue(const char* name) {
  const optionDescriptor* d = ed().selectedOption;
  if (ed().readOnly || !d || !name || !strEqualNoCase(d->name, name)) return;
  const optionList& list = ed().workingList;
  std::u16string text;
  if (const option* o = list.find("resolution")) text += std::u16string(o->value.c_str()) + u",";
  if (const option* o = list.find("refresh")) {
    text += o->value.c_str();
    // The unit goes only after a number; "auto" stands alone.
    if (!wstrEqualNoCase(o->value.c_str(), u"auto")) text += u" Hz";
    text += u",";
  }
  if (const option* o = list.find("noddc"); o && wstrEqualNoCase(o->value.c_str(), u"on")) text += u"noddc,";
  if (const option* o = list.find("connector")) text += std::u16string(o->value.c_str()) + u",";
  if (const option* o = list.find("modeline")) text += u"\"" + std::u16string(o->value.c_str()) + u"\"";
  // Each part but the modeline brings its own trailing comma, so one is left over when no modeline
  // follows. Text that ends in the modeline's closing quote is left as it is.
  if (!text.empty() && text.back() == u',') text.pop_back();
  ed().workingList.set(d->name, text.c_str(), ed().versionSpec);
  writeWorkingListIntoConfig();
  optionsDialog_showEditor();
  ed().dirty = true;
  optionsDialog_setDirty(true);
  ed().applied = false;
}

// ---- the manual rows ----

void optionsDialog_manualEditorHtml() {
  element area = windowRoot().find_first("div#option_editor");
  if (!area) {
    vxcLogError(kSource, __LINE__);
    return;
  }
  area.clear();
  const bool readOnly = ed().readOnly;
  // Keys from files and values are outside text: the writer escapes them, so a quote or "<" in them can neither
  // end the attribute nor start markup.
  markupWriter8 w("<div align=\"center\">");
  // The ids carry the option's position in the list, and optionsDialog_readManualRows turns them
  // back into that position. Any change of the order or number of entries therefore needs the rows
  // drawn again.
  for (std::uint32_t i = 0; i < ed().workingList.count(); ++i) {
    const option* o = ed().workingList.at(i);
    if (!o) continue;
    const std::string n = std::to_string(i);
    const bool emptyKey = o->key.empty();
    if (emptyKey) ed().manualError = true;
    w.single("input").rawAttrs(" maxLength=128 size=20").attr("filter", "a~zA~Z0~9_").attr("id", "editName" + n);
    if (emptyKey) w.attr("class", "errorValue");
    w.flag("readonly", readOnly).attr("type", "text").attr("novalue", " ");
    w.attr("value", o->key.c_str() ? o->key.c_str() : "");
    w.raw(" = ");
    w.single("input").rawAttrs(" maxLength=1024 size=60").attr("id", "editValue" + n).flag("readonly", readOnly);
    w.attr("type", "text").attr("novalue", " ").attr("value", vxutf::toUtf8(o->value.c_str() ? o->value.c_str() : u""));
    if (!readOnly) w.open("button").attr("id", "editDelete" + n).attr("class", "command border").text("-").end();
    w.raw("<br>");
  }
  std::string html = w.str();
  // The row for a new option has fixed ids instead of a number, as it has no place in the list
  // yet. Its hidden button still takes up room, which keeps the fields in line with the rows
  // above.
  if (!readOnly) {
    html += "<br><input maxLength=64 size=20 filter=\"a~zA~Z0~9_\" id=\"new_editName\" type=\"text\" novalue=\" \" "
            "value=\"\"> = <input maxLength=1024 size=60 id=\"new_editValue\" type=\"text\" novalue=\" \" value=\"\">"
            "<button class=\"command border\" style=\"visibility:hidden\">-</button>";
  }
  html += "</div>";
  area.set_html(html);
  area.update();
}

// Stores the name in `target` only when it passes; a refused name leaves the old key in place. The
// three reserved words are refused in any letter case.
bool isAcceptableOptionName(const char* name, option& target) {
  if (!name) return false;
  if (strEqualNoCase(name, "connection") || strEqualNoCase(name, "template") || strEqualNoCase(name, "next"))
    return false;
  if (strnlen(name, 128) == 1) return false;
  // A key the configuration format cannot read back would make the saved file fail to load as a whole.
  if (!optionList::isStorableKey(name)) return false;
  target.key = name;
  return true;
}

// Takes one changed field into the working list; the prefix of its id tells a name, a value or the
// new row. A field with another id returns false and changes nothing, while a recognised one marks
// the window dirty even if its text is then refused.
bool optionsDialog_readManualRows(HELEMENT fieldHandle) {
  element field(fieldHandle);
  const std::u16string id = field.attribute("id");
  element root = windowRoot();
  optionList& list = ed().workingList;
  const bool isName = wcsStartsWithNoCase(id.c_str(), u"editName");
  const bool isValue = !isName && wcsStartsWithNoCase(id.c_str(), u"editValue");
  const bool isNew = !isName && !isValue && wcsStartsWithNoCase(id.c_str(), u"new_");
  if (!isName && !isValue && !isNew) return false;
  ed().dirty = true;
  optionsDialog_setDirty(true);

  if (isName) {
    // Skips the eight characters of "editName", so "editName12" gives row 12. The value branch
    // skips the nine of "editValue" in the same way.
    const std::u16string rest = id.substr(8);
    const std::uint32_t row = static_cast<std::uint32_t>(std::strtoul(lowBytes(rest).c_str(), nullptr, 10));
    option* o = row < list.count() ? list.at(row) : nullptr;
    const std::string name = vxutf::toUtf8(field.text());
    bool valid = !name.empty();
    for (std::uint32_t i = 0; valid && i < list.count(); ++i)
      if (i != row && list.at(i) && sameNameNoCase(list.at(i)->key.c_str(), name)) valid = false;
    const bool accepted = o && isAcceptableOptionName(name.c_str(), *o);
    if (accepted && valid) {
      field.set_attribute("class", u"");
      ed().manualError = false;
      return true;
    }
    markInvalid(field, field);
    return false;
  }
  if (isValue) {
    const std::u16string rest = id.substr(9);
    // A value is stored by name, not by position: the name comes from the field with the same
    // number, and without one there the name field is marked instead of the value.
    element nameField = root.find_first("input#editName%s", lowBytes(rest).c_str());
    if (!nameField) return true;
    const std::string name = vxutf::toUtf8(nameField.text());
    if (name.empty()) {
      markInvalid(nameField, nameField);
      return false;
    }
    if (!list.set(name.c_str(), field.text().c_str(), ed().versionSpec)) {
      markInvalid(field, nameField);
      return false;
    }
    // A value that was refused before and is now taken is no longer marked.
    if (field.attribute("class") == u"errorValue") field.set_attribute("class", u"");
    return true;
  }
  // Taken before the insertion: with three options in rows 0 to 2, an appended one is found as
  // editName3 after the redraw. If the list did not grow, no such field exists and the focus is
  // not set.
  const std::uint32_t n = list.count();
  element newName = root.find_first("input#new_editName"), newValue = root.find_first("input#new_editValue");
  if (!newName || !newValue) {
    vxcLogError(kSource, __LINE__);
    return false;
  }
  if (!list.set(vxutf::toUtf8(newName.text()).c_str(), newValue.text().c_str(), nullptr)) {
    markInvalid(field, field);
    return false;
  }
  optionsDialog_manualEditorHtml();
  element added = root.find_first("input#editName%u", n);
  if (added) {
    added.set_state(STATE_FOCUS);
    std::size_t caret = added.text().size();
    if (caret > 64) caret = 64;
    HTMLayoutSetInputSelection(added, static_cast<unsigned>(caret), static_cast<unsigned>(caret));
  }
  return true;
}

bool optionsDialog_checkManualRows() {
  element root = windowRoot();
  if (!root) {
    vxcLogError(kSource, __LINE__);
    return false;
  }
  // The marks on the page decide, not the flag as it stands: accepting one name clears the flag
  // while another row may still be marked.
  ed().manualError = static_cast<bool>(root.find_first("input.errorValue"));
  if (!ed().manualError) return true;
  vxwin::messageBox(ed().optionsWindow, u"Указаны некорректные названия параметров и\\или значения параметров. ",
                    u"Ошибка", vxwin::MB_OK);
  return false;
}

void optionsDialog_deleteManualRow(std::uint32_t index) {
  if (index < ed().workingList.count()) ed().workingList.removeAt(index);
  // Removal shifts later entries down: after row 1 of three is deleted, the former editName2 must
  // become editName1, or its next edit would go to the wrong position.
  optionsDialog_manualEditorHtml();
  ed().dirty = true;
  optionsDialog_setDirty(true);
}
