// The small HTML pieces every page shares: the edit menus, the password input, decimal numbers.
#include "vxc/page/pagePieces.h"

#include "common/textNumbers.h"
#include "vxc/page/markupWriter.h"

namespace {

struct editMenuItem {
  const char16_t* command;  // after the menu's command prefix
  const char16_t* image;    // null: no image
  const char16_t* label;
  const char16_t* keys;
  bool separatorAfter;
};

constexpr editMenuItem editMenuItems[] = {
    {u"undo", u"edit-undo.png", u"Отменить", u"Ctrl+Z", true},
    {u"cut", u"edit-cut.png", u"Вырезать", u"Ctrl+X", false},
    {u"copy", u"edit-copy.png", u"Копировать", u"Ctrl+C", false},
    {u"paste", u"edit-paste.png", u"Вставить", u"Ctrl+V", true},
    {u"selectall", nullptr, u"Выделить все", u"Ctrl+A", false},
};

std::u16string editMenu(const char16_t* openTag, const char16_t* commandPrefix, const char16_t* keyClass) {
  markupWriter w(openTag);
  for (const editMenuItem& item : editMenuItems) {
    w.open(u"li").attr(u"command", std::u16string(commandPrefix) + item.command);
    if (item.image) w.attr(u"style", u"foreground-image:url(" + std::u16string(item.image) + u")");
    w.text(item.label).open(u"span").attr(u"class", keyClass).text(item.keys).end().end().raw(u"\n");
    if (item.separatorAfter) w.raw(u"<hr/>\n");
  }
  return w.raw(u"</menu>\n").str();
}

}  // namespace

const std::u16string& editContextMenusHtml() {
  static const std::u16string html = editMenu(u"<menu class=\"input-edit\" id=\"input-edit\">\n", u"behavior:edit:",
                                              u"waccesskey") +
                                     editMenu(u"<menu class=\"text-edit\">\n", u"richtext:", u"accesskey");
  return html;
}

std::u16string html_passwordInput(std::u16string_view value, std::u16string_view inputId, std::u16string_view tabIndex,
                                  std::u16string_view viewId, std::u16string_view viewInput,
                                  std::u16string_view enterId, std::u16string_view placeholder,
                                  std::u16string_view size) {
  // A stored password or a caller's hint may hold any character: the writer escapes them. Size and tab index are
  // the callers' own numbers, written unquoted as they are.
  markupWriter w(u"<div style=\"flow:vertical;\">"
                 u"<div .div_h style=\"width:min-intrinsic;\"><div .div_h style=\"width:min-intrinsic;"
                 u"background-color:white;height:1em; border:1px solid  #8380A0;\">");
  w.open(u"input").attr(u"style", u"border:1px solid white").attr(u"novalue", placeholder);
  w.rawAttrs(std::u16string(u" maxLength=16 size=").append(size)).attr(u"id", inputId);
  w.rawAttrs(std::u16string(u"  tabindex=").append(tabIndex)).attr(u"type", u"password");
  w.attrInApostrophes(u"filter", u" ~~").attrInApostrophes(u"value", value).end();
  w.open(u"button").attr(u"id", viewId).attr(u"input", viewInput).rawAttrs(u" tabindex=-1");
  // The two buttons are pictures only: their titles name them, for a tooltip and for a screen reader.
  w.attr(u"class", u"command viewbutton").attr(u"style", u"background-color:white;height:1em");
  w.attr(u"title", u"Показать или скрыть пароль").end();
  w.raw(u"</div>");
  if (!enterId.empty()) {
    w.open(u"button").attr(u"id", enterId).rawAttrs(u" tabindex=2").attr(u"class", u"command enterbutton");
    w.attr(u"title", u"Ввести пароль").end();
  }
  return w.raw(u"</div></div>").str();
}

void uintToWideDecimal(char16_t* out, std::uint32_t v) { vxdetail::uintToWideTextN(out, v); }
