# kv_delay_import(target dll...): the module imports the named system libraries (odbc32, comdlg32 ...)
# through delay-load stubs: each is loaded at the first call into it instead of at the module's load.
# A process that never takes a road into the library (a console command never prints or opens a
# database) does not pay for loading it; under Wine each library loaded costs its mapping, its
# set-up and a round of server calls. Only for libraries whose functions alone are called: no data
# is imported from them, and none registers anything at load that a caller relies on (window classes).
#
# The stubs come from the toolchain's own import library: its function names make a definition file
# from which dlltool writes the delay-load library into build/delayimp. They are linked before the
# target's other libraries, so that they take every call; __delayLoadHelper2 is MinGW's (libmingwex).
function(kv_delay_import target)
  foreach(dll ${ARGN})
    set(lib ${CMAKE_BINARY_DIR}/delayimp/lib${dll}_delay.a)
    if(NOT TARGET kv_delayimp_${dll})
      execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=lib${dll}.a
                      OUTPUT_VARIABLE implib OUTPUT_STRIP_TRAILING_WHITESPACE)
      if(NOT IS_ABSOLUTE "${implib}" OR NOT EXISTS "${implib}")
        message(FATAL_ERROR "no import library lib${dll}.a in the toolchain for a delay-loaded import")
      endif()
      add_custom_command(OUTPUT ${lib}
                         COMMAND ${CMAKE_COMMAND} -DIMPLIB=${implib} -DOUT=${lib} -DNM=${CMAKE_NM}
                                 -DDLLTOOL=${CMAKE_DLLTOOL} -DOBJCOPY=${CMAKE_OBJCOPY} -DAR=${CMAKE_AR}
                                 -DCC=${CMAKE_C_COMPILER} -P ${PROJECT_SOURCE_DIR}/cmake/KvDelayLib.cmake
                         DEPENDS ${implib} ${PROJECT_SOURCE_DIR}/cmake/KvDelayLib.cmake
                         COMMENT "Delay-load library of ${dll}" VERBATIM)
      add_custom_target(kv_delayimp_${dll} DEPENDS ${lib})
    endif()
    add_dependencies(${target} kv_delayimp_${dll})
    target_link_libraries(${target} PRIVATE ${lib})
  endforeach()
endfunction()
