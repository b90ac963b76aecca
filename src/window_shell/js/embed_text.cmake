# Writes C++ source that embeds text files byte for byte (run with cmake -P).
#   INPUTS     |-separated list of files, in order
#   OUTPUT     the .cc to write
#   HEADER     the header it implements (#include "...")
#   NAMESPACE  C++ namespace of the function
#   FUNCTION   name of the function
#   KIND       "view": `std::string_view FUNCTION()` for the one input;
#              "list": `std::vector<std::string_view> FUNCTION()` over all inputs
string(REPLACE "|" ";" INPUTS "${INPUTS}")
set(body "// Generated from ${INPUTS}; do not edit.\n#include \"${HEADER}\"\n\nnamespace ${NAMESPACE} {\nnamespace {\n")
set(index 0)
set(views "")
foreach(input IN LISTS INPUTS)
  file(READ "${input}" hex HEX)
  string(LENGTH "${hex}" hex_length)
  math(EXPR byte_count "${hex_length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "((0x..,){24})" "\\1\n" bytes "${bytes}")
  string(APPEND body "constexpr unsigned char kText${index}[] = {\n${bytes}0x00};\n")
  list(APPEND views "std::string_view(reinterpret_cast<const char*>(kText${index}), ${byte_count})")
  math(EXPR index "${index} + 1")
endforeach()
string(APPEND body "}  // namespace\n\n")
if(KIND STREQUAL "view")
  list(GET views 0 view)
  string(APPEND body "std::string_view ${FUNCTION}() { return ${view}; }\n")
else()
  list(JOIN views ",\n          " joined)
  string(APPEND body "std::vector<std::string_view> ${FUNCTION}() {\n  return {${joined}};\n}\n")
endif()
string(APPEND body "\n}  // namespace ${NAMESPACE}\n")
file(WRITE "${OUTPUT}.tmp" "${body}")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
