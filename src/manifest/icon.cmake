# The default window icon: icons/app-tile.svg rendered to a 1024 x 1024 PNG, converted to raw
# RGBA by tools/icon, and pulled into default_window_icon.cc by the assembler's .incbin.
#
# The smaller sizes that the window manager is given, and the PNG file that the tray hands to
# its host, are rendered here too, each from the drawing itself: a start then only points at
# them and never reads the full icon to scale it.
find_program(KORVEL_RSVG_CONVERT rsvg-convert REQUIRED)
set(korvel_icon_svg "${PROJECT_SOURCE_DIR}/icons/app-tile.svg")
set(korvel_icon_rgba "${CMAKE_CURRENT_BINARY_DIR}/default_window_icon.rgba")
set(korvel_icon_smaller_rgba "${CMAKE_CURRENT_BINARY_DIR}/default_window_icon_smaller.rgba")
set(korvel_icon_file_png "${CMAKE_CURRENT_BINARY_DIR}/default_window_icon_file.png")
# Largest first; docks and switchers ask for 256 pixels at most.
set(korvel_icon_smaller_sides 256 128 64 48 32 24 16)
# The side of the PNG file, one of the sizes above.
set(korvel_icon_file_side 256)

set(korvel_icon_commands
  COMMAND "${KORVEL_RSVG_CONVERT}" -w 1024 -h 1024 -o "${CMAKE_CURRENT_BINARY_DIR}/app-tile-1024.png"
          "${korvel_icon_svg}"
  COMMAND icon_rgba "${CMAKE_CURRENT_BINARY_DIR}/app-tile-1024.png" "${korvel_icon_rgba}" 1024)
set(korvel_icon_byproducts "${CMAKE_CURRENT_BINARY_DIR}/app-tile-1024.png")
set(korvel_icon_smaller_parts)
foreach(side IN LISTS korvel_icon_smaller_sides)
  set(png "${CMAKE_CURRENT_BINARY_DIR}/app-tile-${side}.png")
  set(rgba "${CMAKE_CURRENT_BINARY_DIR}/default_window_icon_${side}.rgba")
  set(file_png)
  if(side EQUAL korvel_icon_file_side)
    set(file_png "${korvel_icon_file_png}")
  endif()
  list(APPEND korvel_icon_commands
    COMMAND "${KORVEL_RSVG_CONVERT}" -w ${side} -h ${side} -o "${png}" "${korvel_icon_svg}"
    COMMAND icon_rgba "${png}" "${rgba}" ${side} ${file_png})
  list(APPEND korvel_icon_byproducts "${png}" "${rgba}")
  list(APPEND korvel_icon_smaller_parts "${rgba}")
endforeach()
list(APPEND korvel_icon_commands
  COMMAND "${CMAKE_COMMAND}" -E cat ${korvel_icon_smaller_parts} > "${korvel_icon_smaller_rgba}")

add_custom_command(
  OUTPUT "${korvel_icon_rgba}" "${korvel_icon_smaller_rgba}" "${korvel_icon_file_png}"
  ${korvel_icon_commands}
  DEPENDS icon_rgba "${korvel_icon_svg}"
  BYPRODUCTS ${korvel_icon_byproducts}
  COMMENT "Rendering the default window icon and its smaller sizes"
  VERBATIM)
add_custom_target(korvel_default_window_icon
  DEPENDS "${korvel_icon_rgba}" "${korvel_icon_smaller_rgba}" "${korvel_icon_file_png}")
add_dependencies(korvel_manifest korvel_default_window_icon)
string(JOIN "," korvel_icon_smaller_side_list ${korvel_icon_smaller_sides})
set_source_files_properties("${CMAKE_CURRENT_SOURCE_DIR}/default_window_icon.cc" PROPERTIES
  COMPILE_DEFINITIONS
    "KORVEL_DEFAULT_WINDOW_ICON_RGBA=\"${korvel_icon_rgba}\";KORVEL_DEFAULT_WINDOW_ICON_SMALLER_RGBA=\"${korvel_icon_smaller_rgba}\";KORVEL_DEFAULT_WINDOW_ICON_FILE_PNG=\"${korvel_icon_file_png}\";KORVEL_DEFAULT_WINDOW_ICON_SMALLER_SIDES=${korvel_icon_smaller_side_list}"
  OBJECT_DEPENDS "${korvel_icon_rgba};${korvel_icon_smaller_rgba};${korvel_icon_file_png}")
