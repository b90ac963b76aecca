# Renders the app tile into the hicolor theme's fixed sizes at build time; the SVG itself goes
# in as the scalable icon for desktops that draw at other sizes.
set(KORVEL_ICON_SIZES 16 22 24 32 48 64 128 256 512)
set(KORVEL_APP_TILE "${PROJECT_SOURCE_DIR}/icons/app-tile.svg")
set(icon_root "${CMAKE_CURRENT_BINARY_DIR}/hicolor")
set_property(GLOBAL PROPERTY KORVEL_ICON_SIZES "${KORVEL_ICON_SIZES}")

find_program(KORVEL_RSVG_CONVERT rsvg-convert)
if(NOT KORVEL_RSVG_CONVERT)
  message(WARNING "rsvg-convert (librsvg2-bin) not found: the package will carry no PNG icons")
  return()
endif()

set(rendered_icons)
foreach(size IN LISTS KORVEL_ICON_SIZES)
  set(folder "${icon_root}/${size}x${size}/apps")
  set(png "${folder}/${KORVEL_APP_ID}.png")
  add_custom_command(
    OUTPUT "${png}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${folder}"
    COMMAND ${KORVEL_RSVG_CONVERT} --width=${size} --height=${size} --format=png
            --output=${png} ${KORVEL_APP_TILE}
    DEPENDS "${KORVEL_APP_TILE}"
    COMMENT "Rendering the ${size}x${size} application icon"
    VERBATIM)
  list(APPEND rendered_icons "${png}")
endforeach()
add_custom_target(korvel_hicolor_icons ALL DEPENDS ${rendered_icons})

install(DIRECTORY "${icon_root}/" DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor)
install(FILES "${KORVEL_APP_TILE}"
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/scalable/apps
        RENAME ${KORVEL_APP_ID}.svg)
