// The terminal tables of the user interface: every terminal object, and the visible ones in list order.
// The tables hold pointers and own nothing; an object leaves both (uiTerminals::remove) before it is deleted.
#pragma once

#include "common/listViewSettings.h"

#include <cstdint>

class MAC;
class terminal;

class terminalTable {
 public:
  static constexpr std::int32_t capacity = 1024;

  std::int32_t count() const { return size; }
  bool append(terminal* t);
  // After every entry that compares equal under the column; the index, or -1.
  std::int32_t insertSorted(terminal* t, std::uint32_t column);
  bool removeAt(std::int32_t index);
  bool remove(const terminal* t);
  std::int32_t indexOf(const terminal* t) const;
  terminal* entry(std::int32_t index) const;  // null when out of range, no report
  terminal* at(std::int32_t index) const;     // null and a report when out of range
  void clear();

  class cursor {
   public:
    explicit cursor(const terminalTable& table) : table(&table) {}
    bool next() {
      if (index + 1 >= table->count()) return false;
      ++index;
      return true;
    }
    // The entry at the cursor was removed: visit the position again.
    void back();
    terminal* get() const { return table->entry(index); }
    std::int32_t position() const { return index; }

   private:
    const terminalTable* table;
    std::int32_t index = -1;
  };

 private:
  terminal* slots[capacity] = {};
  std::int32_t size = 0;
};

// A terminal the full table turns away (a hello, a log line, a folder at start) is told once in vxc.log, and
// again only after it has been gone: refusedTerminalGoneMs (vxwin's clock) without being turned away, as long
// as a terminal stays online after its last hello. refusedTerminalsKept terminals are remembered; those past
// them share one line a period, so a full list costs a bounded number of lines whatever comes.
inline constexpr std::int64_t refusedTerminalGoneMs = 3 * 60 * 1000;
inline constexpr std::int32_t refusedTerminalsKept = 1024;

class uiTerminals {
 public:
  static terminalTable& all();
  static terminalTable& visible();

  static bool add(terminal* t);
  static std::int32_t insertVisible(terminal* t, const ui_list_settings& settings);
  static void rebuildVisible(const ui_list_settings& settings);
  static bool remove(terminal* t);
  // 1 moved (previous: the visible terminal before it, null when first), 0 unchanged, -1 no longer visible.
  static int reposition(terminal* t, terminal** previous);
  static terminal* previousVisible(const terminal* t);
  static terminal* findByMAC(const MAC& mac);
  static void copySorted(terminalTable& out);
  static terminal* current();

  // Forgets both tables (the objects are not deleted) and the terminals turned away.
  static void reset();
};
