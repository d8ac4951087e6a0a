// Builds page markup from elements, attributes and text. Attribute values and text are always escaped
// (& < > " ' as character references), so outside text (terminal facts, file names, option values, log
// lines) cannot become markup; only raw() appends a trusted fragment as it is.
//
//   markupWriter w;
//   w.open(u"option").attr(u"value", name).flag(u"selected", chosen).text(name).end();
//
// An element's start tag stays open for attributes until the next text, element, raw fragment or end.
// markupWriter8 writes UTF-8 markup into a std::string the same way.
#pragma once

#include "platform/htmlayout/escape.h"

#include <string>
#include <string_view>
#include <vector>

template <class C>
class basicMarkupWriter {
 public:
  using string = std::basic_string<C>;
  using view = std::basic_string_view<C>;

  basicMarkupWriter() = default;
  // Starts after markup the caller already has (trusted).
  explicit basicMarkupWriter(string start) : out_(std::move(start)) {}

  // "<tag": an element that its end() closes.
  basicMarkupWriter& open(view tag) {
    endStartTag();
    put("<", tag);
    open_.emplace_back(tag);
    pending_ = startTag::element;
    return *this;
  }
  // "<tag": an element without an end tag (br, input, img); its start tag ends with ">" at what follows.
  basicMarkupWriter& single(view tag) {
    endStartTag();
    put("<", tag);
    pending_ = startTag::single;
    return *this;
  }
  // name="value" in the open start tag, the value escaped. Outside a start tag it writes nothing.
  basicMarkupWriter& attr(view name, view value) {
    if (pending_ == startTag::none) return *this;
    put(" ", name);
    out_ += C('=');
    out_ += C('"');
    out_ += htmlayout::html_escape(value);
    out_ += C('"');
    return *this;
  }
  // name='value', for markup that quotes this attribute with apostrophes; the value escaped all the same.
  basicMarkupWriter& attrInApostrophes(view name, view value) {
    if (pending_ == startTag::none) return *this;
    put(" ", name);
    out_ += C('=');
    out_ += C('\'');
    out_ += htmlayout::html_escape(value);
    out_ += C('\'');
    return *this;
  }
  // Trusted attribute text as it is, inside the open start tag (u" tabindex=4").
  basicMarkupWriter& rawAttrs(view trusted) {
    if (pending_ != startTag::none) out_ += trusted;
    return *this;
  }
  // A bare attribute (checked, selected, disabled) when `on`.
  basicMarkupWriter& flag(view name, bool on = true) {
    if (on && pending_ != startTag::none) put(" ", name);
    return *this;
  }
  // Escaped text.
  basicMarkupWriter& text(view value) {
    endStartTag();
    out_ += htmlayout::html_escape(value);
    return *this;
  }
  // A trusted fragment, as it is (the caller's own literals and markup already built by a writer).
  basicMarkupWriter& raw(view trusted) {
    endStartTag();
    out_ += trusted;
    return *this;
  }
  // Ends the open start tag with ">", for content that the caller appends to str() itself.
  basicMarkupWriter& content() {
    endStartTag();
    return *this;
  }
  // "</tag>" of the innermost element open().
  basicMarkupWriter& end() {
    endStartTag();
    if (open_.empty()) return *this;
    put("</", open_.back());
    out_ += C('>');
    open_.pop_back();
    return *this;
  }
  // Ends the open start tag as an empty element ("/>"), as XHTML-style input and br are written.
  basicMarkupWriter& endEmpty() {
    if (pending_ == startTag::none) return *this;
    out_ += C('/');
    out_ += C('>');
    if (pending_ == startTag::element && !open_.empty()) open_.pop_back();
    pending_ = startTag::none;
    return *this;
  }
  // open(tag), the escaped text, end().
  basicMarkupWriter& element(view tag, view value) { return open(tag).text(value).end(); }

  // The markup so far, every open element closed.
  const string& finish() {
    while (!open_.empty() || pending_ != startTag::none) end();
    return out_;
  }
  // The markup so far as it stands (a start tag may still be open).
  const string& str() const { return out_; }

 private:
  enum class startTag { none, element, single };

  void endStartTag() {
    if (pending_ == startTag::none) return;
    out_ += C('>');
    pending_ = startTag::none;
  }
  void put(const char* ascii, view name) {
    for (; *ascii; ++ascii) out_ += static_cast<C>(*ascii);
    out_ += name;
  }

  string out_;
  std::vector<string> open_;
  startTag pending_ = startTag::none;
};

using markupWriter = basicMarkupWriter<char16_t>;
using markupWriter8 = basicMarkupWriter<char>;
