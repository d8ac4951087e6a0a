// The small HTML pieces every page shares: the edit menus, the password input, decimal numbers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The two context menus of the text editing controls, which every page puts into its head's `menu`.
const std::u16string& editContextMenusHtml();

// The password field with its show button and, unless enterId is empty, an enter button.
std::u16string html_passwordInput(std::u16string_view value, std::u16string_view inputId, std::u16string_view tabIndex,
                                  std::u16string_view viewId, std::u16string_view viewInput,
                                  std::u16string_view enterId, std::u16string_view placeholder,
                                  std::u16string_view size);

// Decimal digits of v and a terminating 0; out holds at least 11 units.
void uintToWideDecimal(char16_t* out, std::uint32_t v);
