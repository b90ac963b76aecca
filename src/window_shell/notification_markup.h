#pragma once
// Notification bodies for services that read markup in them.
//
// A service that advertises the "body-markup" capability parses the body as a small XML-like
// markup (freedesktop Desktop Notifications Specification), so a page's "<" or "&" would be
// taken as markup or dropped. Escaping only the three characters that start or end markup keeps
// every such parser showing the page's text as it was sent.

#include <string>
#include <string_view>

namespace korvel::window_shell {

inline constexpr std::string_view kBodyMarkupCapability = "body-markup";

std::string escape_body_markup(std::string_view text);

}  // namespace korvel::window_shell
