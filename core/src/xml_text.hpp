#pragma once
/// Text as XML character data.

#include <string>
#include <string_view>

namespace tonewright {

/// Appends `text` (meant as UTF-8) as XML character data, usable in element
/// content and in quoted attribute values: &, <, >, " and ' become entity
/// references, and whatever XML 1.0 cannot carry (bytes that are not UTF-8,
/// control characters other than tab and line breaks, U+FFFE and U+FFFF)
/// becomes U+FFFD, so the document stays well-formed whatever the text is.
void append_xml_text(std::string& out, std::string_view text);

}  // namespace tonewright
