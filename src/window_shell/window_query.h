#pragma once
// The read-only window queries of the bridge (`plugin:window|inner_size`, ...), as one type: the
// core maps a command's name to it, and each backend answers every member in one switch, so a
// query that a backend forgets fails the build rather than a page's call.

#include <optional>
#include <string_view>

namespace korvel::window_shell {

enum class WindowQuery {
  AvailableMonitors,
  CurrentMonitor,
  CursorPosition,
  InnerPosition,
  InnerSize,
  IsAlwaysOnTop,
  IsClosable,
  IsDecorated,
  IsEnabled,
  IsFocused,
  IsFullscreen,
  IsMaximizable,
  IsMaximized,
  IsMinimizable,
  IsMinimized,
  IsResizable,
  IsVisible,
  MonitorFromPoint,  // the only one with arguments: the numbers x and y, physical pixels
  OuterPosition,
  OuterSize,
  PrimaryMonitor,
  ScaleFactor,
  Theme,
  Title,
};

// The query a bridge command names, or none for a name that is not a window query.
std::optional<WindowQuery> window_query_named(std::string_view command_name);
// The bridge command's name of a query.
std::string_view window_query_name(WindowQuery query);

}  // namespace korvel::window_shell
