// The value of an option as the terminal gets it: its own configuration first, then its templates from the
// last to the first (a later template overrides an earlier one), then the general template, then the
// version's default. Nothing is cached; every look-up walks the lists again, so an edit shows at once.
#include "vxc/editor/effectiveValues.h"

#include "common/CLSI.h"
#include "common/specLoad.h"
#include "common/vxcLog.h"
#include "vxc/editor/optionsDialog.h"
#include "vxc/model/GUIConfigFile.h"

namespace {

constexpr const char* kSource = "GUIConfigFile";
constexpr std::size_t kSourceNameMax = 63;

// The templates from the last to the first: the first hit is the one that wins on the terminal.
const option* findInTemplates(const GUIConfigFile& config, const char* key, const GUITemplatesFile** from) {
  for (std::uint32_t i = config.resolvedTemplates.count; i-- > 0;) {
    const GUITemplatesFile* t = config.resolvedTemplates.item[i];
    if (!t) continue;
    if (const option* o = t->find(key)) {
      if (from) *from = t;
      return o;
    }
  }
  return nullptr;
}

// The connection entry the selection addresses, or null after one report at the line of the failing step.
// The lines differ between the two callers so the log tells which look-up failed.
struct entryReportLines {
  int screenIndex, missingScreen, connectionIndex, missingEntry;
};

const connectionEntry* selectedEntry(const optionEditorSelection& selection, const entryReportLines& lines) {
  const screenList& screens = selection.config->screens(selection.monitor2);
  // A negative index compares as a huge unsigned one and is refused like any index past the end.
  const auto screenIndex = static_cast<std::uint32_t>(selection.screenIndex);
  if (screenIndex >= screens.count) {
    vxcLogError(kSource, lines.screenIndex);
    return nullptr;
  }
  const screen* s = screens.item[screenIndex];
  if (!s) {
    vxcLogError(kSource, lines.missingScreen);
    return nullptr;
  }
  const auto connectionIndex = static_cast<std::uint32_t>(selection.connectionIndex);
  if (connectionIndex >= s->connections.count) {
    vxcLogError(kSource, lines.connectionIndex);
    return nullptr;
  }
  const connectionEntry* entry = s->connections.item[connectionIndex];
  if (!entry) vxcLogError(kSource, lines.missingEntry);
  return entry;
}

}  // namespace

stroka<char16_t> GUIConfigFile::effectiveValue(const char* key, const specRecord* spec) const {
  if (const option* own = options.find(key)) return own->value;
  if (const option* fromTemplate = findInTemplates(*this, key, nullptr)) return fromTemplate->value;
  return stroka<char16_t>(allTemplate.get(key, spec));
}

int GUIConfigFile::valueSource(const char* key, stroka<char16_t>& value, stroka<char>& sourceName,
                               const specRecord* spec) const {
  if (const option* own = options.find(key)) {
    value = own->value;
    return valueFromTerminal;
  }
  const GUITemplatesFile* from = nullptr;
  if (const option* fromTemplate = findInTemplates(*this, key, &from)) {
    value = fromTemplate->value;
    sourceName = from->name;
    return valueFromTemplate;
  }
  if (const option* general = allTemplate.find(key)) {
    value = general->value;
    return valueFromGeneral;
  }
  value.clear();
  if (spec) {
    const optionDescriptor* d = specDescriptor(spec, key);
    if (!d) vxcLogError(kSource, 281);
    else if (d->defaultValue) value = d->defaultValue;
  }
  return valueFromDefault;
}

stroka<char16_t> GUIConfigFile::valueForSelection(const char* key, const optionEditorSelection& selection) {
  if (!selection.config) {
    vxcLogError(kSource, 52);
    return stroka<char16_t>();
  }
  if (selection.isCommonPart()) return selection.config->effectiveValue(key, selection.spec);
  const connectionEntry* entry = selectedEntry(selection, {53, 54, 57, 59});
  if (!entry) return stroka<char16_t>();
  if (const option* o = entry->findOption(key)) return o->value;
  return selection.config->effectiveValue(key, selection.spec);
}

int GUIConfigFile::valueSourceForSelection(const char* key, stroka<char16_t>& value, stroka<char>& sourceName,
                                           const optionEditorSelection& selection) {
  if (!selection.config) {
    vxcLogError(kSource, 297);
    return valueFromNowhere;
  }
  // Unlike the value look-up, a selection with either index unset means the configuration as a whole.
  if (selection.screenIndex == -1 || selection.connectionIndex == -1)
    return selection.config->valueSource(key, value, sourceName, selection.spec);
  const connectionEntry* entry = selectedEntry(selection, {298, 299, 302, 304});
  if (!entry) return valueFromNowhere;
  if (const option* own = entry->options.find(key)) {
    value = own->value;
    if (entry->connection) sourceName = entry->connection->name;
    else sourceName.clear();
    return valueFromCorrection;
  }
  if (entry->connection) {
    if (const option* fromFile = entry->connection->find(key)) {
      value = fromFile->value;
      sourceName = entry->connection->name;
      return valueFromConnection;
    }
  }
  return selection.config->valueSource(key, value, sourceName, selection.spec);
}

bool GUIConfigFile::resolveOption(const char* key) const {
  return options.find(key) || findInTemplates(*this, key, nullptr) || allTemplate.find(key);
}

secondMonitorModeNumber GUIConfigFile::secondMonitorMode() const {
  if (screensM2.count > 0) return secondMonitorSeparateSession;
  return resolveOption("M2_display") ? secondMonitorExtendsDesktop : noSecondMonitor;
}

stroka<char16_t> valueSourceText(int code, const char* sourceName) {
  const char16_t* prefix = nullptr;
  bool named = true;
  switch (code) {
    case valueFromDefault:
      prefix = u"Значение по умолчанию";
      named = false;
      break;
    case valueFromGeneral:
      prefix = u"Общая политика";
      named = false;
      break;
    case valueFromTemplate: prefix = u"Шаблон "; break;
    case valueFromConnection: prefix = u"Соединение "; break;
    case valueFromCorrection: prefix = u"Корректирующий параметр соединения "; break;
    case valueFromTerminal:
      prefix = u"Конфигурация терминала";
      named = false;
      break;
    default: return stroka<char16_t>();
  }
  stroka<char16_t> text(prefix);
  if (named && sourceName) {
    std::size_t n = 0;
    while (n < kSourceNameMax && sourceName[n]) ++n;
    text.append(sourceName, n);
  }
  return text;
}
