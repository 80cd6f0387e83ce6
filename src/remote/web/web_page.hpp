// The mirror's one page: HTML, style and script in one text, served from the program itself
// with nothing to fetch from elsewhere.
#pragma once

#include <string>
#include <string_view>

namespace zuduzer::web {

// How soon the page asks again after an answer that was not a new document (a refusal, a page
// server that cannot wait), and how long without an answer before it says that it is not
// updating. A page asks with ?wait, so that the server answers at once when a new document is
// built, or after WebServer::kHoldMs with "not modified"; a request is given up after kStaleMs.
inline constexpr int kPollMs = 500;
inline constexpr int kStaleMs = 3000;

// name: the panel's name, in the page's title.
std::string PageHtml(std::string_view name = "zuduzer");

}  // namespace zuduzer::web
