# brimholt_embed_files(<target> NAMESPACE <ns> FILES <symbol>=<path> ...)
# Generates a source file holding each file as a constant byte array
#   extern const unsigned char <symbol>[]; extern const std::size_t <symbol>_size;
# inside namespace <ns>, and a header declaring them, and adds both to <target>.
function(brimholt_embed_files target)
  cmake_parse_arguments(ARG "" "NAMESPACE;HEADER" "FILES" ${ARGN})
  set(gen_dir ${CMAKE_CURRENT_BINARY_DIR}/embedded_${target})
  file(MAKE_DIRECTORY ${gen_dir})
  set(header ${gen_dir}/${ARG_HEADER})
  set(outputs ${header})
  set(args)
  set(depends brimholt_embed)
  foreach(entry IN LISTS ARG_FILES)
    string(REPLACE "=" ";" parts ${entry})
    list(GET parts 0 symbol)
    list(GET parts 1 path)
    list(APPEND outputs ${gen_dir}/${symbol}.cpp)
    list(APPEND args ${symbol} ${path})
    list(APPEND depends ${path})
  endforeach()
  add_custom_command(
    OUTPUT ${outputs}
    COMMAND brimholt_embed ${gen_dir} ${ARG_HEADER} ${ARG_NAMESPACE} ${args}
    DEPENDS ${depends}
    COMMENT "Embedding resources for ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE ${outputs})
  target_include_directories(${target} PUBLIC ${gen_dir})
endfunction()
