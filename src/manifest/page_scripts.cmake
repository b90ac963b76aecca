# The two page scripts of the manifest, embedded into a generated source of korvel_manifest.
include(${PROJECT_SOURCE_DIR}/src/window_shell/js/embed.cmake)
set(korvel_page_scripts_cc "${CMAKE_CURRENT_BINARY_DIR}/global_page_scripts.cc")
korvel_embed_texts("${korvel_page_scripts_cc}"
  HEADER "manifest/global_page_scripts.h"
  NAMESPACE korvel::manifest
  FUNCTION global_page_scripts
  KIND list
  INPUTS "${PROJECT_SOURCE_DIR}/src/window_shell/js/shell_bridge.js"
         "${PROJECT_SOURCE_DIR}/src/window_shell/js/notification_api.js")
target_sources(korvel_manifest PRIVATE "${korvel_page_scripts_cc}")
