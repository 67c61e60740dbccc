// Text placed into HTML (log pages, tips): the characters that HTML reads as
// markup written as entities.
#pragma once

#include <string>
#include <string_view>

// `text` with & < > " written as entities.
std::string HtmlEscapeText(std::string_view text);
