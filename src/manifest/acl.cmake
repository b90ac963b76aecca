# The permission catalogue and the resolved capability, generated from the data in manifest/.
set(korvel_acl_capability "${PROJECT_SOURCE_DIR}/manifest/capability.json")
file(GLOB korvel_acl_permission_files CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/manifest/permissions/*.json")
list(SORT korvel_acl_permission_files)
set(korvel_acl_records "${CMAKE_CURRENT_BINARY_DIR}/generated/acl_records.cc")

add_custom_command(
  OUTPUT "${korvel_acl_records}"
  COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_CURRENT_BINARY_DIR}/generated"
  COMMAND korvel_acl_gen --capability "${korvel_acl_capability}" --output "${korvel_acl_records}"
          ${korvel_acl_permission_files}
  DEPENDS korvel_acl_gen "${korvel_acl_capability}" ${korvel_acl_permission_files}
  COMMENT "Resolving the capability against the permission catalogue"
  VERBATIM)
target_sources(korvel_manifest PRIVATE "${korvel_acl_records}")
