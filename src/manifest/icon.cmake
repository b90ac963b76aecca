# The default window icon: icons/app-tile.svg rendered to a 1024 x 1024 PNG, converted to raw
# RGBA by tools/icon, and pulled into default_window_icon.cc by the assembler's .incbin.
find_program(KORVEL_RSVG_CONVERT rsvg-convert REQUIRED)
set(korvel_icon_svg "${PROJECT_SOURCE_DIR}/icons/app-tile.svg")
set(korvel_icon_png "${CMAKE_CURRENT_BINARY_DIR}/app-tile-1024.png")
set(korvel_icon_rgba "${CMAKE_CURRENT_BINARY_DIR}/default_window_icon.rgba")

add_custom_command(
  OUTPUT "${korvel_icon_rgba}"
  COMMAND "${KORVEL_RSVG_CONVERT}" -w 1024 -h 1024 -o "${korvel_icon_png}" "${korvel_icon_svg}"
  COMMAND icon_rgba "${korvel_icon_png}" "${korvel_icon_rgba}" 1024
  DEPENDS icon_rgba "${korvel_icon_svg}"
  BYPRODUCTS "${korvel_icon_png}"
  COMMENT "Rendering the default window icon"
  VERBATIM)
add_custom_target(korvel_default_window_icon DEPENDS "${korvel_icon_rgba}")
add_dependencies(korvel_manifest korvel_default_window_icon)
set_source_files_properties("${CMAKE_CURRENT_SOURCE_DIR}/default_window_icon.cc" PROPERTIES
  COMPILE_DEFINITIONS "KORVEL_DEFAULT_WINDOW_ICON_RGBA=\"${korvel_icon_rgba}\""
  OBJECT_DEPENDS "${korvel_icon_rgba}")
