// The question a save asks before it rewrites a file without lines the page did not read.
#pragma once

#include <string>
#include <vector>

// Lines of a file that a page shows nothing of (comments, lines with an error, lines after the point where the
// reader stopped) would be gone after the page writes the file again from what it read. Asks "При сохранении
// они будут удалены. Сохранить?" over the main window, naming the file, why the page does not show them
// (`why`) and the lines themselves. True when there are none or the user answers "Да", and then the drop is
// written to vxc.log; false on "Нет", and the caller writes nothing, so the file stays byte for byte.
bool agreeToDropUnreadLines(const std::u16string& fileName, const std::u16string& why,
                            const std::vector<std::u16string>& lines);
