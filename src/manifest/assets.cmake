# The embedded asset table: web/public is copied to the build output folder `dist`, from which
# tools/embed_assets generates the table's source and its stored bodies (pulled in by .incbin).
set(korvel_web_public "${PROJECT_SOURCE_DIR}/web/public")
set(korvel_dist_dir "${CMAKE_BINARY_DIR}/dist")
set(korvel_assets_cc "${CMAKE_CURRENT_BINARY_DIR}/embedded_assets.cc")
set(korvel_assets_blob "${CMAKE_CURRENT_BINARY_DIR}/embedded_assets.bin")
file(GLOB_RECURSE korvel_web_files CONFIGURE_DEPENDS "${korvel_web_public}/*")

add_custom_command(
  OUTPUT "${korvel_assets_cc}" "${korvel_assets_blob}"
  COMMAND ${CMAKE_COMMAND} -E rm -rf "${korvel_dist_dir}"
  COMMAND ${CMAKE_COMMAND} -E copy_directory "${korvel_web_public}" "${korvel_dist_dir}"
  COMMAND embed_assets "${korvel_dist_dir}" "${korvel_assets_cc}" "${korvel_assets_blob}"
  DEPENDS embed_assets ${korvel_web_files}
  COMMENT "Embedding the web client's build output"
  VERBATIM)
target_sources(korvel_manifest PRIVATE "${korvel_assets_cc}")
# The compiler's dependency file does not see what .incbin reads.
set_source_files_properties("${korvel_assets_cc}" PROPERTIES OBJECT_DEPENDS "${korvel_assets_blob}")
