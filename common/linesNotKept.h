// The lines of a text file that rewriting it from what a reader took would lose.
#pragma once

#include <functional>
#include <string>
#include <vector>

// Every line of the file (UTF-16 with its mark, or 8-bit text) that holds a comment ("#" to the line's end),
// and every other line that is not blank and that `kept` refuses; `kept` gets the line with its blanks
// trimmed, in file order, so it may keep state (a reader that stops at a bad line refuses every line after
// it). The lines as the file has them; none when the file is missing or cannot be read.
std::vector<std::u16string> linesNotKept(const char16_t* path, const std::function<bool(const std::u16string&)>& kept);

// The comments of a file of the text configuration format (config.vxc, a template, a connection), which its
// writer does not carry over: every line whose "#" is followed by more than blanks, and the lines a comment
// ending in "\" runs on over. A bare "#" after a closing "\" is the writer's own and loses nothing.
std::vector<std::u16string> configCommentsNotKept(const char16_t* path);
