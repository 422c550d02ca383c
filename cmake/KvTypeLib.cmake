# kv_typelib(target idl-file)
# Compiles the IDL with widl into a type library that the target carries as resource TYPELIB 1,
# and an ids header <name>_ids.h (the LIBID_/DIID_/IID_/CLSID_ constants, selectany definitions
# that any number of C++ files may include, once or more each: widl's own output has no guard, so
# the header is a guarded wrapper of it) in the target's include path. The IDL imports
# "kvoletypes.idl" for the automation base types and imports stdole2.tlb from Wine's system folder.
# Attributes that widl's grammar lacks (help strings of dispatch properties, predeclid) are written
# in the IDL as "// tlb: ..." comments and put into the library by KvTypeLibExtra.py.
find_program(KV_WIDL ${KV_TRIPLET}-widl REQUIRED)
find_program(KV_PYTHON3 python3 REQUIRED)
find_path(KV_STDOLE_DIR stdole2.tlb
  PATHS /usr/lib/x86_64-linux-gnu/wine/x86_64-windows /usr/lib/wine/x86_64-windows /usr/lib64/wine/x86_64-windows
  NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT KV_STDOLE_DIR)
  message(FATAL_ERROR "stdole2.tlb of Wine not found (package wine64); run tools/setup")
endif()

function(kv_typelib target idl)
  get_filename_component(idl ${idl} ABSOLUTE)
  get_filename_component(name ${idl} NAME_WE)
  get_filename_component(idl_dir ${idl} DIRECTORY)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${name})
  set(flags -m64 -I ${PROJECT_SOURCE_DIR}/resources/idl -I ${idl_dir} -L ${KV_STDOLE_DIR})
  add_custom_command(OUTPUT ${out}.tlb ${out}_ids_widl.h
    COMMAND ${KV_WIDL} ${flags} -t -o ${out}.tlb ${idl}
    COMMAND ${KV_PYTHON3} ${PROJECT_SOURCE_DIR}/cmake/KvTypeLibExtra.py ${idl} ${out}.tlb
    COMMAND ${KV_WIDL} ${flags} -u -o ${out}_ids_widl.h ${idl}
    DEPENDS ${idl} ${PROJECT_SOURCE_DIR}/resources/idl/kvoletypes.idl
            ${PROJECT_SOURCE_DIR}/cmake/KvTypeLibExtra.py
    COMMENT "Type library ${name}.tlb"
    VERBATIM)
  file(WRITE ${out}_tlb.rc "1 TYPELIB \"${out}.tlb\"\n")
  file(WRITE ${out}_ids.h "#pragma once\n#include \"${name}_ids_widl.h\"\n")
  set_source_files_properties(${out}_tlb.rc PROPERTIES OBJECT_DEPENDS ${out}.tlb)
  target_sources(${target} PRIVATE ${out}_tlb.rc ${out}_ids_widl.h)
  target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_BINARY_DIR})
endfunction()
