# korvel_embed_texts(<output.cc> HEADER <h> NAMESPACE <ns> FUNCTION <fn> KIND view|list
#                    INPUTS <files...>): a build step that embeds script files into C++.
set(KORVEL_EMBED_TEXT_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/embed_text.cmake")
function(korvel_embed_texts output)
  cmake_parse_arguments(ARG "" "HEADER;NAMESPACE;FUNCTION;KIND" "INPUTS" ${ARGN})
  string(REPLACE ";" "|" inputs "${ARG_INPUTS}")
  add_custom_command(
    OUTPUT "${output}"
    COMMAND ${CMAKE_COMMAND} "-DINPUTS=${inputs}" "-DOUTPUT=${output}" "-DHEADER=${ARG_HEADER}"
            "-DNAMESPACE=${ARG_NAMESPACE}" "-DFUNCTION=${ARG_FUNCTION}" "-DKIND=${ARG_KIND}"
            -P "${KORVEL_EMBED_TEXT_SCRIPT}"
    DEPENDS ${ARG_INPUTS} "${KORVEL_EMBED_TEXT_SCRIPT}"
    COMMENT "Embedding ${ARG_FUNCTION}"
    VERBATIM)
endfunction()
