/*
 * Maps each window query to its bridge command name and back through one table kept in the enum's
 * order. A compile-time check pins that order, so turning a query into its name is a direct index,
 * while turning a name into a query scans the table and yields nothing for a name it lacks.
 */
#include "window_shell/window_query.h"

#include <array>
#include <utility>

namespace korvel::window_shell {
namespace {

// The size is fixed at the member count: an extra entry fails to compile, and a missing one leaves
// a default pair whose query is AvailableMonitors at the last position, which the order check
// below rejects.
constexpr std::array<std::pair<std::string_view, WindowQuery>, 24> kNames{{
    {"available_monitors", WindowQuery::AvailableMonitors},
    {"current_monitor", WindowQuery::CurrentMonitor},
    {"cursor_position", WindowQuery::CursorPosition},
    {"inner_position", WindowQuery::InnerPosition},
    {"inner_size", WindowQuery::InnerSize},
    {"is_always_on_top", WindowQuery::IsAlwaysOnTop},
    {"is_closable", WindowQuery::IsClosable},
    {"is_decorated", WindowQuery::IsDecorated},
    {"is_enabled", WindowQuery::IsEnabled},
    {"is_focused", WindowQuery::IsFocused},
    {"is_fullscreen", WindowQuery::IsFullscreen},
    {"is_maximizable", WindowQuery::IsMaximizable},
    {"is_maximized", WindowQuery::IsMaximized},
    {"is_minimizable", WindowQuery::IsMinimizable},
    {"is_minimized", WindowQuery::IsMinimized},
    {"is_resizable", WindowQuery::IsResizable},
    {"is_visible", WindowQuery::IsVisible},
    {"monitor_from_point", WindowQuery::MonitorFromPoint},
    {"outer_position", WindowQuery::OuterPosition},
    {"outer_size", WindowQuery::OuterSize},
    {"primary_monitor", WindowQuery::PrimaryMonitor},
    {"scale_factor", WindowQuery::ScaleFactor},
    {"theme", WindowQuery::Theme},
    {"title", WindowQuery::Title},
}};

// The table is in enum order, so a query's name is its entry; checked once, at compile time.
constexpr bool in_enum_order() {
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    // Entry i must hold the member whose value is i, e.g. entry 5 must be IsAlwaysOnTop, since
    // AvailableMonitors starts the count at 0.
    if (static_cast<std::size_t>(kNames[i].second) != i) return false;
  }
  // Title is the last member, so a table of Title + 1 entries covers every member; a member added
  // after Title makes this false until the table grows.
  return static_cast<std::size_t>(WindowQuery::Title) + 1 == kNames.size();
}
static_assert(in_enum_order());

}  // namespace

// Linear scan over the 24 names with an exact, case-sensitive comparison, so "Title" or "title "
// finds nothing.
std::optional<WindowQuery> window_query_named(std::string_view command_name) {
  for (const auto& [name, query] : kNames) {
    if (name == command_name) return query;
  }
  return std::nullopt;
}

std::string_view window_query_name(WindowQuery query) {
  // Because entry i holds query i, the entry read here is the query's own, with no search.
  return kNames[static_cast<std::size_t>(query)].first;
}

}  // namespace korvel::window_shell
