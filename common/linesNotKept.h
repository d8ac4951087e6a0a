// The lines of a text file that rewriting it from what a reader took would lose.
#pragma once

#include <functional>
#include <string>
#include <vector>

// Every line of the file (UTF-16 with its mark, or 8-bit text) whose text (what stands before its "#") is not
// blank and that `kept` refuses; `kept` gets that text with its blanks trimmed, in file order, so it may keep
// state (a reader that stops at a bad line refuses every line after it). Comment lines are not among them: the
// writers keep those (keptComments). The lines as the file has them; none when the file is missing or cannot
// be read.
std::vector<std::u16string> linesNotKept(const char16_t* path, const std::function<bool(const std::u16string&)>& kept);
