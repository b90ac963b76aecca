# Sanitizer builds. KORVEL_SANITIZE instruments the whole tree (tools, libraries and tests), so a
# report points at our code wherever it is reached from.
if(KORVEL_SANITIZE AND KORVEL_BUILD_FUZZ)
  message(FATAL_ERROR "KORVEL_BUILD_FUZZ brings its own sanitizers; leave KORVEL_SANITIZE empty")
endif()

if(KORVEL_SANITIZE)
  add_compile_options(-fsanitize=${KORVEL_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${KORVEL_SANITIZE})
endif()

# The fuzz build: every library gets libFuzzer's coverage hooks plus ASan and UBSan, so a fuzz
# target can link the ordinary libraries and still be steered by what it reaches in them. Only
# the fuzz targets themselves link libFuzzer (-fsanitize=fuzzer on the executable).
if(KORVEL_BUILD_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "KORVEL_BUILD_FUZZ needs clang (-DCMAKE_CXX_COMPILER=clang++)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=all)
  add_link_options(-fsanitize=address,undefined)
endif()

# A libFuzzer executable from the listed sources, linked against LIBS.
function(korvel_add_fuzzer name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
endfunction()

# korvel_unit_tests: every GoogleTest binary of the tree (the executables named *_tests), so a
# sanitizer build can build just them and what they need, not the GTK client. Collected once the
# whole tree is read.
function(korvel_collect_unit_tests dir out)
  get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  set(found "")
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE" AND target MATCHES "_tests$")
      list(APPEND found ${target})
    endif()
  endforeach()
  foreach(subdir IN LISTS subdirs)
    korvel_collect_unit_tests("${subdir}" below)
    list(APPEND found ${below})
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

function(korvel_add_unit_tests_target)
  korvel_collect_unit_tests("${PROJECT_SOURCE_DIR}" unit_tests)
  add_custom_target(korvel_unit_tests)
  if(unit_tests)
    add_dependencies(korvel_unit_tests ${unit_tests})
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL korvel_add_unit_tests_target)
