// The comments of a text file that its writer rewrites from what its reader took.
//
// The files the pages rewrite (the groups, the DHCP ranges and ignore list, configurations, templates and
// connections) may be annotated by hand, and a writer that prints only what it read would drop the notes. So a
// writer reads the old file's comments first and prints them again where they stood:
// - a run of comment lines prints again right before the line that followed it, found by a key the file's kind
//   gives each line (a group's number, a MAC, an option's name under its screen and connection); when no line of
//   that key is printed (deleted, or one that did not read) the run moves to the end of the file;
// - the comments before the file's first line are its heading and stay at the top, wherever that line goes;
// - the comments after the last line stay at the end;
// - a comment at the end of a line stays at the end of the line of the same key, and goes with it.
// Blank lines between two comments of a run stay; other blank lines are the writer's own layout. Every reader
// of these files skips comments, so what they take does not change, and a file written twice is the same.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

enum class commentSyntax {
  // "#" starts a comment that runs to the line's end (groups, ranges, the ignore list).
  lines,
  // The same, and a line whose last non-blank character is "\" runs on over the next one, a comment too; a
  // "#" right after a value's final "\" is the writer's own closer, not a comment (configuration files).
  configuration,
};

class keptComments {
 public:
  // The key of a line from its text (see `lineText`), or empty for a line that does not read. It is called once
  // a line in file order, and again for the lines a writer prints, so it may keep state (a section).
  using keyFunction = std::function<std::u16string(const std::u16string& text)>;

  explicit keptComments(commentSyntax syntax) : syntax(syntax) {}

  // Takes the comments of the file (either encoding, as the configuration reader opens it); none when it is
  // missing. False (errno set) when it is there but cannot be read: its writer then writes nothing rather than
  // drop what it could not see.
  bool read(const char16_t* path, const keyFunction& keyOf);
  // The same for an 8-bit file taken byte for byte, one unit a byte (a UTF-8 mark at its start skipped), so
  // that its writer gives back the very bytes of a comment in whatever encoding it was written.
  bool readBytes(const char16_t* path, const keyFunction& keyOf);
  void readText(std::u16string_view text, const keyFunction& keyOf);

  // The physical lines (without line ends) that stand for one line the writer prints: the file's heading before
  // the first, the comment lines that stood before the first line of that key (a second line of one key takes
  // the second's), then the line with the comment that ended it.
  void place(const std::u16string& key, const std::u16string& line, std::vector<std::u16string>& out);
  // What follows the writer's last line: the heading when it printed none, the runs whose line was not
  // printed, in file order, then the comments after the file's last line.
  void finish(std::vector<std::u16string>& out);

  // What of a line the key comes from: the text before its first "#", without blanks around it.
  static std::u16string lineText(std::u16string_view line);

 private:
  struct run {
    std::vector<std::u16string> before;
    // The end of the line from the blanks before its "#"; in the configuration syntax, then the lines the
    // comment runs on over.
    std::vector<std::u16string> ending;
    bool placed = false;
  };
  // The key with how many lines of the same key came before, so that two lines of one key keep their own.
  static std::u16string counted(const std::u16string& key, std::unordered_map<std::u16string, std::size_t>& seen);
  void takeLine(const std::vector<std::u16string>& group, const keyFunction& keyOf);
  std::vector<std::u16string> takePending();

  commentSyntax syntax;
  std::vector<std::u16string> heading;
  std::vector<std::u16string> pending;
  std::vector<run> runs;
  std::unordered_map<std::u16string, std::size_t> runOfKey;
  std::unordered_map<std::u16string, std::size_t> seenRead;
  std::unordered_map<std::u16string, std::size_t> seenPlaced;
  std::vector<std::u16string> atEnd;
  bool sawLine = false;
  bool headingPrinted = false;
};
