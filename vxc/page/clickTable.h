// Click routing tables: each row names the id it answers once, with what runs for it. A lookup finds the one row
// that answers an id, whatever the order of the rows: the tables are made at compile time, and a table in which
// two rows could answer the same id does not compile.
//
//   constexpr auto buttons = routeClicks<void (*)(const element&)>({
//       {u"add_terminal", [](const element&) { addTerminal(); }},
//       {u"group_delete", deleteGroup, nullptr, clickMatch::noCasePrefix},
//   });
//   if (const auto* row = buttons.find(id)) row->run(button);
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

// How a row's id is compared with the id of what was clicked.
enum class clickMatch {
  exact,         // the whole id, letters as written
  noCase,        // the whole id, ASCII letters without case
  noCasePrefix,  // the start of the id, ASCII letters without case: "group_delete" answers "GROUP_Delete7"
};

template <class Run>
struct clickRow {
  std::u16string_view id;
  Run run;
  // The name the row's action goes by where the routing traces what it runs; null: its id.
  const char* action = nullptr;
  clickMatch match = clickMatch::exact;
};

namespace clickRouting {

constexpr char16_t folded(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; }

// Whether text starts with start, ASCII letters without case.
constexpr bool startsNoCase(std::u16string_view text, std::u16string_view start) {
  if (text.size() < start.size()) return false;
  for (std::size_t i = 0; i < start.size(); ++i)
    if (folded(text[i]) != folded(start[i])) return false;
  return true;
}

template <class Run>
constexpr bool answers(const clickRow<Run>& row, std::u16string_view id) {
  switch (row.match) {
    case clickMatch::exact: return id == row.id;
    case clickMatch::noCase: return id.size() == row.id.size() && startsNoCase(id, row.id);
    case clickMatch::noCasePrefix: return startsNoCase(id, row.id);
  }
  return false;
}

// Whether some id is answered by both rows.
template <class A, class B>
constexpr bool overlap(const clickRow<A>& a, const clickRow<B>& b) {
  const bool aPrefix = a.match == clickMatch::noCasePrefix;
  const bool bPrefix = b.match == clickMatch::noCasePrefix;
  if (aPrefix && bPrefix) return startsNoCase(a.id, b.id) || startsNoCase(b.id, a.id);
  if (aPrefix) return startsNoCase(b.id, a.id);
  if (bPrefix) return startsNoCase(a.id, b.id);
  if (a.match == clickMatch::exact && b.match == clickMatch::exact) return a.id == b.id;
  return a.id.size() == b.id.size() && startsNoCase(a.id, b.id);
}

// Not constexpr: reached while a table is made, it stops the compilation there.
inline void twoRowsAnswerOneId() {}
inline void aRowWithoutId() {}

}  // namespace clickRouting

template <class Run, std::size_t N>
class clickTable {
 public:
  consteval explicit clickTable(const clickRow<Run> (&rows)[N]) {
    for (std::size_t i = 0; i < N; ++i) {
      rows_[i] = rows[i];
      if (rows[i].id.empty()) clickRouting::aRowWithoutId();
      for (std::size_t j = 0; j < i; ++j)
        if (clickRouting::overlap(rows[i], rows[j])) clickRouting::twoRowsAnswerOneId();
    }
  }

  // The row that answers the id; null when none does.
  constexpr const clickRow<Run>* find(std::u16string_view id) const {
    for (const clickRow<Run>& row : rows_)
      if (clickRouting::answers(row, id)) return &row;
    return nullptr;
  }

  constexpr const std::array<clickRow<Run>, N>& rows() const { return rows_; }

 private:
  std::array<clickRow<Run>, N> rows_{};
};

// Makes a table of the rows; Run is the type of what a row runs.
template <class Run, std::size_t N>
consteval clickTable<Run, N> routeClicks(const clickRow<Run> (&rows)[N]) {
  return clickTable<Run, N>(rows);
}

// Whether no id is answered by a row of each table: where two tables are asked one after the other, the order
// of the asking then decides nothing.
template <class A, std::size_t M, class B, std::size_t N>
consteval bool noIdInBoth(const clickTable<A, M>& a, const clickTable<B, N>& b) {
  for (const clickRow<A>& x : a.rows())
    for (const clickRow<B>& y : b.rows())
      if (clickRouting::overlap(x, y)) return false;
  return true;
}
