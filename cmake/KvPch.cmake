# The precompiled header. Nearly every unit reads the Windows SDK headers first (about 1.5 s of
# parsing per unit), so each build tree compiles them once (cmake/kvpch.h) into a GCC precompiled
# header that every C++ unit takes with -include. Only outside headers go in: a header of our own
# would be read with the macros of the one target that made it (dllexport for one module, dllimport
# for the others).
#
# GCC's .gch files differ byte for byte between two runs of the same compile, and the compiler cache
# would hash them for every unit. Beside the .gch lies a .gch.sum, the digest of the header's
# preprocessed text, which the cache reads in its place (pch_external_checksum): a fresh clone that
# precompiles the same text finds the objects of the last one. The .sum is written after the .gch by
# the same command, and every object depends on it, so no unit is taken from the cache over a header
# that changed. Beside a precompiled header the cache cannot see whether a unit expands __DATE__ or
# __TIME__ and takes them on trust (sloppiness time_macros): a source that does carries the sources'
# date (KV_SOURCE_DATE, the compiler's SOURCE_DATE_EPOCH) on its command line, so that an object of
# another date is never taken for it.

set(KV_PCH_HEADER ${CMAKE_BINARY_DIR}/pch/kvpch.h)

# kv_pch(): ${KV_PCH_HEADER} with its .gch and .gch.sum, made by a normal target of the tree, so with the
# tree's own flags: the header compiled as a header (the .gch) and preprocessed only (the text of
# the digest, without line marks, which would name this tree's folders).
function(kv_pch)
  set(header ${PROJECT_SOURCE_DIR}/cmake/kvpch.h)
  set(src ${CMAKE_BINARY_DIR}/pch/src)
  configure_file(${header} ${src}/kvpch_gch.cxx COPYONLY)
  configure_file(${header} ${src}/kvpch_text.cxx COPYONLY)
  add_library(kvpch_make OBJECT ${src}/kvpch_gch.cxx ${src}/kvpch_text.cxx)
  set_target_properties(kvpch_make PROPERTIES UNITY_BUILD OFF KV_NO_PCH ON)
  set_source_files_properties(${src}/kvpch_gch.cxx PROPERTIES COMPILE_OPTIONS "-x;c++-header")
  set_source_files_properties(${src}/kvpch_text.cxx PROPERTIES COMPILE_OPTIONS "-E;-P")
  add_custom_command(
    OUTPUT ${KV_PCH_HEADER} ${KV_PCH_HEADER}.gch ${KV_PCH_HEADER}.gch.sum
    COMMAND ${CMAKE_COMMAND} -DHEADER=${header} -DOUT=${KV_PCH_HEADER} "-DOBJECTS=$<JOIN:$<TARGET_OBJECTS:kvpch_make>,|>"
            -P ${PROJECT_SOURCE_DIR}/cmake/KvPchPlace.cmake
    DEPENDS kvpch_make $<TARGET_OBJECTS:kvpch_make> ${header} ${PROJECT_SOURCE_DIR}/cmake/KvPchPlace.cmake
    COMMENT "Precompiled header kvpch.h"
    VERBATIM)
  add_custom_target(kvpch DEPENDS ${KV_PCH_HEADER}.gch.sum)
endfunction()

# kv_use_pch(target): the target's C++ units take the precompiled header first.
function(kv_use_pch target)
  target_compile_options(${target} PRIVATE
    $<$<COMPILE_LANGUAGE:CXX>:-include$<SEMICOLON>${KV_PCH_HEADER}$<SEMICOLON>-Winvalid-pch>)
  add_dependencies(${target} kvpch)
  # Each unit is compiled again when the header is (its dependency file does not name it).
  get_target_property(sources ${target} SOURCES)
  get_target_property(folder ${target} SOURCE_DIR)
  foreach(source ${sources})
    if(NOT source MATCHES "\\.(cpp|cxx|cc)$")
      continue()
    endif()
    set_property(SOURCE ${source} TARGET_DIRECTORY ${target} APPEND PROPERTY OBJECT_DEPENDS ${KV_PCH_HEADER}.gch.sum)
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${folder} OUTPUT_VARIABLE path)
    if(EXISTS ${path})
      file(STRINGS ${path} dated REGEX "__DATE__|__TIME__" LIMIT_COUNT 1)
      if(dated)
        set_property(SOURCE ${source} TARGET_DIRECTORY ${target} APPEND PROPERTY COMPILE_DEFINITIONS
                     KV_SOURCE_DATE=${KV_SOURCE_DATE})
      endif()
    endif()
  endforeach()
endfunction()

# kv_use_pch_everywhere(dir): every target below dir that compiles C++ takes the precompiled header,
# but those whose KV_NO_PCH property is set.
function(kv_use_pch_everywhere dir)
  kv_compiled_targets(${dir} targets)
  foreach(target ${targets})
    get_target_property(skip ${target} KV_NO_PCH)
    if(skip)
      continue()
    endif()
    get_target_property(sources ${target} SOURCES)
    list(FILTER sources INCLUDE REGEX "\\.(cpp|cxx|cc)$")
    if(sources)
      kv_use_pch(${target})
    endif()
  endforeach()
endfunction()
