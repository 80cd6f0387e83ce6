// The mirror's one page: HTML, style and script in one text, served from the program itself
// with nothing to fetch from elsewhere.
#pragma once

#include <string>

namespace zuduzer::web {

// How often the page asks for the state document, and how long without an answer before it
// says that it is not updating.
inline constexpr int kPollMs = 500;
inline constexpr int kStaleMs = 3000;

std::string PageHtml();

}  // namespace zuduzer::web
