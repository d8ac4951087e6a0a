#include "vxc/model/terminalTables.h"

#include "common/MAC.h"
#include "common/vxcLog.h"
#include "platform/win/msgwin.h"
#include "vxc/model/terminal.h"

namespace {

const char* const kSource = "ui_terminals";
const char* const kTableSource = "ui_terminals.h";

terminalTable allTable;
terminalTable visibleTable;

// The visible table is sorted by one column and filtered by one mode. Entries placed under another column
// would land at positions the binary search cannot trust, so a change of either rebuilds the table first.
struct visibleOrder {
  bool known = false;
  std::uint32_t sortColumn = 0;
  std::uint32_t filterMode = 0;
} visibleBuiltWith;

bool sameOrder(const ui_list_settings& settings) {
  return visibleBuiltWith.known && visibleBuiltWith.sortColumn == settings.sortColumn &&
         visibleBuiltWith.filterMode == settings.filterColumn;
}

void rememberOrder(const ui_list_settings& settings) {
  visibleBuiltWith.known = true;
  visibleBuiltWith.sortColumn = settings.sortColumn;
  visibleBuiltWith.filterMode = settings.filterColumn;
}

// The terminals turned away while the table was full; UI thread only, as the tables. A slot is taken by a new
// terminal when free or when its terminal has gone (a new refusal of that one would be told anyway).
class refusedTerminals {
 public:
  void note(const MAC& mac) {
    const std::int64_t now = vxwin::clockNowMs();
    for (std::int32_t i = 0; i < used; ++i) {
      entry& e = slots[i];
      if (e.mac != mac) continue;
      const bool back = gone(e, now);
      e.lastSeen = now;
      if (back) tell(mac);
      return;
    }
    entry* slot = nullptr;
    if (used < refusedTerminalsKept) {
      slot = &slots[used++];
    } else {
      for (entry& e : slots)
        if (gone(e, now)) {
          slot = &e;
          break;
        }
    }
    if (slot) {
      *slot = entry{mac, now};
      tell(mac);
      return;
    }
    // Every slot holds a terminal still there: the rest are counted together.
    ++othersPending;
    othersLast = mac;
    if (othersTold && now - othersLine < refusedTerminalGoneMs && now >= othersLine) return;
    char text[18];
    if (othersPending == 1) {
      vxcLogAt("ERROR", kSource, 209, "Terminal %s is not listed either: the list holds %d terminals.",
               othersLast.toText(text), terminalTable::capacity);
    } else {
      vxcLogAt("ERROR", kSource, 209, "Further terminals not listed: %u refusals in %lld s, the last %s.",
               othersPending, static_cast<long long>((now - othersLine) / 1000), othersLast.toText(text));
    }
    othersPending = 0;
    othersLine = now;
    othersTold = true;
  }

  // A terminal that found its place after all: told again should it be turned away later.
  void forget(const MAC& mac) {
    for (std::int32_t i = 0; i < used; ++i)
      if (slots[i].mac == mac) {
        slots[i] = slots[--used];
        return;
      }
  }

  void clear() {
    used = 0;
    othersPending = 0;
    othersTold = false;
  }

 private:
  struct entry {
    MAC mac;
    std::int64_t lastSeen = 0;  // ms
  };

  // Gone: a period without a refusal (or a clock that was set back, as a test's may be).
  static bool gone(const entry& e, std::int64_t now) {
    return now - e.lastSeen >= refusedTerminalGoneMs || now < e.lastSeen;
  }

  static void tell(const MAC& mac) {
    char text[18];
    vxcLogAt("ERROR", kSource, 208, "Terminal %s is not listed: the list holds %d terminals.", mac.toText(text),
             terminalTable::capacity);
  }

  entry slots[refusedTerminalsKept];
  std::int32_t used = 0;
  std::uint32_t othersPending = 0;
  std::int64_t othersLine = 0;
  bool othersTold = false;
  MAC othersLast;
};

refusedTerminals refused;

}  // namespace

// ---------------------------------------------------------------- terminalTable

bool terminalTable::append(terminal* t) {
  if (size >= capacity) {
    vxcLogError(kTableSource, 20);
    return false;
  }
  slots[size++] = t;
  return true;
}

std::int32_t terminalTable::insertSorted(terminal* t, std::uint32_t column) {
  if (!t || size >= capacity) {
    vxcLogError(kTableSource, 30);
    return -1;
  }
  std::int32_t low = 0, high = size;
  while (low < high) {
    const std::int32_t mid = low + (high - low) / 2;
    if (!slots[mid]) {
      vxcLogError(kTableSource, 36);
      return -1;
    }
    if (basic_terminal::compare(*slots[mid], *t, column) > 0) high = mid;
    else low = mid + 1;
  }
  for (std::int32_t i = size; i > low; --i) slots[i] = slots[i - 1];
  slots[low] = t;
  ++size;
  return low;
}

bool terminalTable::removeAt(std::int32_t index) {
  if (index < 0 || index >= size) {
    vxcLogError(kTableSource, 50);
    return false;
  }
  for (std::int32_t i = index; i + 1 < size; ++i) slots[i] = slots[i + 1];
  slots[--size] = nullptr;
  return true;
}

bool terminalTable::remove(const terminal* t) {
  const std::int32_t i = indexOf(t);
  return i >= 0 && removeAt(i);
}

std::int32_t terminalTable::indexOf(const terminal* t) const {
  for (std::int32_t i = 0; i < size; ++i)
    if (slots[i] == t) return i;
  return -1;
}

terminal* terminalTable::entry(std::int32_t index) const { return index >= 0 && index < size ? slots[index] : nullptr; }

terminal* terminalTable::at(std::int32_t index) const {
  if (index < 0 || index >= size) {
    vxcLogError(kSource, 166);
    return nullptr;
  }
  return slots[index];
}

void terminalTable::clear() {
  for (auto& s : slots) s = nullptr;
  size = 0;
}

void terminalTable::cursor::back() {
  if (index < 0) {
    vxcLogError(kSource, 173);
    return;
  }
  --index;
}

// ---------------------------------------------------------------- uiTerminals

terminalTable& uiTerminals::all() { return allTable; }
terminalTable& uiTerminals::visible() { return visibleTable; }

bool uiTerminals::add(terminal* t) {
  if (!t) {
    vxcLogError(kSource, 200);
    return false;
  }
  if (findByMAC(t->mac)) {
    vxcLogError(kSource, 204);
    return false;
  }
  // A full list is no fault of the console: the terminal is told once rather than at every hello.
  if (allTable.count() >= terminalTable::capacity) {
    refused.note(t->mac);
    return false;
  }
  if (!allTable.append(t)) {
    vxcLogError(kSource, 208);
    return false;
  }
  refused.forget(t->mac);
  insertVisible(t, uiListSettings);
  return true;
}

std::int32_t uiTerminals::insertVisible(terminal* t, const ui_list_settings& settings) {
  if (!t) {
    vxcLogError(kSource, 220);
    return -1;
  }
  if (!sameOrder(settings)) {
    rebuildVisible(settings);
    // The rebuild has placed every terminal of the table, this one too when it is there.
    if (allTable.indexOf(t) >= 0) return visibleTable.indexOf(t);
  }
  if (!basic_terminal::passesFilter(t, settings.filterColumn)) return -1;
  // Never two rows for one terminal.
  const std::int32_t already = visibleTable.indexOf(t);
  if (already >= 0) return already;
  const std::int32_t index = visibleTable.insertSorted(t, settings.sortColumn);
  if (index < 0) vxcLogError(kSource, 232);
  return index;
}

void uiTerminals::rebuildVisible(const ui_list_settings& settings) {
  visibleTable.clear();
  rememberOrder(settings);
  terminalTable::cursor c(allTable);
  while (c.next()) {
    terminal* t = c.get();
    if (!t) {
      vxcLogError(kSource, 245);
      return;
    }
    insertVisible(t, settings);
  }
}

bool uiTerminals::remove(terminal* t) {
  visibleTable.remove(t);
  return allTable.remove(t);
}

int uiTerminals::reposition(terminal* t, terminal** previous) {
  if (!t) {
    vxcLogError(kSource, 260);
    return 0;
  }
  const std::int32_t before = visibleTable.indexOf(t);
  if (before >= 0) visibleTable.removeAt(before);
  const std::int32_t after = insertVisible(t, uiListSettings);
  if (after >= visibleTable.count()) {
    vxcLogError(kSource, 268);
    return 0;
  }
  if (after == before) return 0;
  if (after < 0) return -1;
  if (previous) *previous = after == 0 ? nullptr : visibleTable.entry(after - 1);
  return 1;
}

terminal* uiTerminals::previousVisible(const terminal* t) {
  if (!t) {
    vxcLogError(kSource, 280);
    return nullptr;
  }
  const std::int32_t i = visibleTable.indexOf(t);
  return i > 0 ? visibleTable.entry(i - 1) : nullptr;
}

terminal* uiTerminals::findByMAC(const MAC& mac) {
  terminalTable::cursor c(allTable);
  while (c.next()) {
    terminal* t = c.get();
    if (!t) {
      vxcLogError(kSource, 295);
      return nullptr;
    }
    if (t->mac == mac) return t;
  }
  return nullptr;
}

void uiTerminals::copySorted(terminalTable& out) {
  terminalTable::cursor c(allTable);
  while (c.next()) {
    terminal* t = c.get();
    if (!t || out.insertSorted(t, 1) < 0) {
      vxcLogError(kSource, 308);
      return;
    }
  }
}

terminal* uiTerminals::current() {
  if (visibleTable.count() == 0) {
    vxcLogError(kSource, 316);
    return nullptr;
  }
  return visibleTable.entry(0);
}

void uiTerminals::reset() {
  allTable.clear();
  visibleTable.clear();
  visibleBuiltWith = visibleOrder{};
  refused.clear();
}
