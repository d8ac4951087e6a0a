/*
 * Carries hand-written comments across a rewrite of a file. Reading comes first: physical lines
 * are grouped, comment lines wait in pending, and the next data line takes them along with its own
 * trailing comment as a run filed under its key. The writer then calls place for each line in
 * order and finish once at the end. Reading and placing count equal keys separately, so the second
 * line of a key gets the second line's comments. An object serves one read and one rewrite.
 */
#include "common/keptComments.h"

#include "common/textConfigFile.h"
#include "platform/win/files.h"

namespace {

bool isBlank(char16_t c) { return c == u' ' || c == u'\t'; }

bool isBlankLine(std::u16string_view line) {
  for (char16_t c : line)
    if (!isBlank(c)) return false;
  return true;
}

std::u16string_view trimmed(std::u16string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

// The reader of the configuration format joins a line whose last non-blank unit is "\" to the next one, inside
// a comment too.
bool runsOn(std::u16string_view line) {
  const std::u16string_view text = trimmed(line);
  return !text.empty() && text.back() == u'\\';
}

// Physical lines: CR LF, a lone CR and a lone LF each end one.
std::vector<std::u16string> physicalLines(std::u16string_view text) {
  std::vector<std::u16string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = start;
    while (end < text.size() && text[end] != u'\r' && text[end] != u'\n') ++end;
    lines.emplace_back(text.substr(start, end - start));
    if (end < text.size() && text[end] == u'\r' && end + 1 < text.size() && text[end + 1] == u'\n') ++end;
    // A line end that closes the text adds no empty line after it: "a" CR LF gives one line, not
    // two.
    start = end + 1;
  }
  return lines;
}

}  // namespace

std::u16string keptComments::lineText(std::u16string_view line) {
  return std::u16string(trimmed(line.substr(0, line.find(u'#'))));
}

std::u16string keptComments::counted(const std::u16string& key, std::unordered_map<std::u16string, std::size_t>& seen) {
  // Numbers repeats from 0, so the first "05" becomes "05", the unit 0x1F and "0", and the next
  // one ends in "1".
  const std::size_t n = seen[key]++;
  const std::string number = std::to_string(n);
  return key + u'\x1f' + std::u16string(number.begin(), number.end());
}

// Blank lines at the tail of a run separate it from what follows and are the writer's to lay out,
// so only those between comments survive.
std::vector<std::u16string> keptComments::takePending() {
  while (!pending.empty() && pending.back().empty()) pending.pop_back();
  std::vector<std::u16string> taken;
  taken.swap(pending);
  return taken;
}

bool keptComments::read(const char16_t* path, const keyFunction& keyOf) {
  if (!path || vxfs::statTarget(path) == vxfs::Kind::missing) return true;
  textConfigFile reader;
  if (!reader.open(path) || !reader.reader()) return false;
  readText(std::u16string_view(reader.reader()->decodedText(), reader.reader()->decodedLength()), keyOf);
  return true;
}

bool keptComments::readBytes(const char16_t* path, const keyFunction& keyOf) {
  std::string bytes;
  if (!path || vxfs::statTarget(path) == vxfs::Kind::missing) return true;
  if (!vxfs::readFile(path, bytes)) return false;
  std::size_t skip = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  std::u16string units;
  units.reserve(bytes.size() - skip);
  // The cast through unsigned char keeps bytes from 0x80 up in the range 0x80 to 0xFF; a signed
  // char would widen to 0xFFxx and the writer could not give the same byte back.
  for (std::size_t i = skip; i < bytes.size(); ++i)
    units += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]));
  readText(units, keyOf);
  return true;
}

void keptComments::readText(std::u16string_view text, const keyFunction& keyOf) {
  const std::vector<std::u16string> lines = physicalLines(text);
  std::vector<std::u16string> group;
  for (std::size_t i = 0; i < lines.size();) {
    group.assign(1, lines[i++]);
    // A line that runs on takes the next one, and the empty lines before it, which the reader skips there.
    if (syntax == commentSyntax::configuration) {
      while (runsOn(group.back()) && i < lines.size()) {
        while (i < lines.size() && isBlankLine(lines[i])) group.push_back(lines[i++]);
        if (i < lines.size()) group.push_back(lines[i++]);
      }
    }
    takeLine(group, keyOf);
  }
  // Comments after the last data line end up here. A file with no data line has no heading, so all
  // its comments do.
  atEnd = takePending();
}

void keptComments::takeLine(const std::vector<std::u16string>& group, const keyFunction& keyOf) {
  const std::u16string_view first = trimmed(group.front());
  if (first.empty() && group.size() == 1) {
    // A blank line counts only inside a run of comments.
    if (!pending.empty()) pending.emplace_back();
    return;
  }
  if (!first.empty() && first.front() == u'#') {
    // The whole group goes in, because the lines a comment runs on over are comment text too, even
    // without their own "#".
    pending.insert(pending.end(), group.begin(), group.end());
    return;
  }
  // The text the reader takes, over the lines it runs on, and the comment that ends it.
  std::u16string text;
  run line;
  for (std::size_t k = 0; k < group.size(); ++k) {
    std::u16string_view part = group[k];
    if (k > 0)
      while (!part.empty() && isBlank(part.front())) part.remove_prefix(1);
    std::size_t mark = part.find(u'#');
    std::size_t commentFrom = mark;
    if (mark != std::u16string_view::npos && syntax == commentSyntax::configuration && mark > 0 &&
        part[mark - 1] == u'\\') {
      // The writer's closer keeps a final "\" of the value from joining the next line; what follows it is the
      // comment.
      commentFrom = mark + 1;
    }
    if (mark == std::u16string_view::npos) {
      if (k + 1 < group.size() && runsOn(part)) {
        // The reader drops the "\" that runs on and the blanks before it.
        part = trimmed(part);
        // The parts join without a blank: "a b \" followed by "  c" reads as "a bc".
        part = trimmed(part.substr(0, part.size() - 1));
      }
      text += part;
      continue;
    }
    std::u16string_view data = part.substr(0, mark);
    std::u16string ending(part.substr(commentFrom));
    if (commentFrom == mark) {
      // The blanks before the "#" are the comment's own layout.
      std::size_t blanks = data.size();
      while (blanks > 0 && isBlank(data[blanks - 1])) --blanks;
      // For "05 all Hall  # note" the ending becomes "  # note", so the distance to the "#"
      // survives the rewrite.
      if (k == 0) ending = std::u16string(data.substr(blanks)) + ending;
      else ending = u" " + ending;
    } else if (!isBlankLine(ending) || k + 1 < group.size()) {
      // Text after the closer may lack its own "#": a value ending in "\" and then "# note" leaves
      // " note", which is kept as " # note" so that it still reads as a comment once printed
      // behind a new closer.
      const std::size_t hash = ending.find_first_not_of(u" \t");
      if (hash == std::u16string::npos || ending[hash] != u'#') ending = u" #" + ending;
    } else {
      // A bare closer is no comment. It is dropped only on the group's last line, so
      // ending.front() is the piece that belongs on the data line whenever ending has entries.
      ending.clear();
    }
    text += data;
    if (!ending.empty()) line.ending.push_back(std::move(ending));
    for (std::size_t rest = k + 1; rest < group.size(); ++rest) line.ending.push_back(group[rest]);
    break;
  }
  // The first data line gives up the comments above it to the heading, even if its key is empty;
  // its own before is then empty.
  if (!sawLine) {
    heading = takePending();
    sawLine = true;
  }
  // Called for lines without comments too, since the key function may follow sections from line to
  // line.
  const std::u16string key = keyOf(std::u16string(trimmed(text)));
  line.before = takePending();
  if (line.before.empty() && line.ending.empty()) {
    // A line with nothing to keep still counts. Otherwise, if only the second of two equal keys
    // had a comment, the first one printed would take it.
    if (!key.empty()) counted(key, seenRead);
    return;
  }
  // An index, not a pointer, because runs may move its elements as it grows. A run with an empty
  // key is stored without an entry here, and finish prints its comment lines.
  if (!key.empty()) runOfKey[counted(key, seenRead)] = runs.size();
  runs.push_back(std::move(line));
}

void keptComments::place(const std::u16string& key, const std::u16string& line, std::vector<std::u16string>& out) {
  if (!headingPrinted) {
    out.insert(out.end(), heading.begin(), heading.end());
    headingPrinted = true;
  }
  run* found = nullptr;
  if (!key.empty()) {
    // Counts this line even when no run is found, which keeps the numbering in step with the one
    // from reading.
    const auto it = runOfKey.find(counted(key, seenPlaced));
    if (it != runOfKey.end() && !runs[it->second].placed) found = &runs[it->second];
  }
  if (!found || found->ending.empty()) {
    if (found) out.insert(out.end(), found->before.begin(), found->before.end());
    if (found) found->placed = true;
    out.push_back(line);
    return;
  }
  found->placed = true;
  out.insert(out.end(), found->before.begin(), found->before.end());
  // The line's own trailing blanks go because the ending brings its blanks along; keeping both
  // would widen the gap at each rewrite.
  std::u16string withComment = line;
  while (!withComment.empty() && isBlank(withComment.back())) withComment.pop_back();
  const std::u16string& ending = found->ending.front();
  // A "#" that stood right against the text gets one blank. In the configuration syntax it could
  // otherwise follow a "\" and be taken for the closer.
  if (!ending.empty() && !isBlank(ending.front())) withComment += u' ';
  out.push_back(withComment + ending);
  out.insert(out.end(), found->ending.begin() + 1, found->ending.end());
}

void keptComments::finish(std::vector<std::u16string>& out) {
  if (!headingPrinted) {
    out.insert(out.end(), heading.begin(), heading.end());
    headingPrinted = true;
  }
  // Only the comment lines above a dropped line are rescued; the comment at its end goes with it.
  for (run& r : runs)
    if (!r.placed) out.insert(out.end(), r.before.begin(), r.before.end());
  out.insert(out.end(), atEnd.begin(), atEnd.end());
}
