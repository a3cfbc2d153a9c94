#pragma once

#include <string>

// HTML made by code. Every text that comes from outside (log contents, file names, labels)
// goes through HtmlEscape, the one place that makes text safe in markup and attributes.

// `text` as HTML character data or a quoted attribute value: & < > " ' as references, control
// characters as U+FFFD, bytes that are not UTF-8 read as Latin-1 (a log of an 8-bit code page).
std::string HtmlEscape(const std::string& text);

class HtmlBuilder {
 public:
  // Markup the code itself writes (tags, numbers it formatted); never data.
  HtmlBuilder& Raw(const std::string& markup) {
    m_html += markup;
    return *this;
  }
  // Text from outside, escaped.
  HtmlBuilder& Text(const std::string& text) {
    m_html += HtmlEscape(text);
    return *this;
  }
  const std::string& Str() const { return m_html; }

 private:
  std::string m_html;
};
