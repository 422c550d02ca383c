# Helpers shared by the modules' CMakeLists.

# The MinGW C++ runtime ships beside the binaries, so that every module of a process shares one
# C++ runtime (and msvcrt's one heap). The toolchain's copies carry their debug sections (19 MB of
# libstdc++'s 24), which the loader reads into every process with the rest of the image: the
# shipped copies go without them.
function(kv_copy_runtime_dlls)
  set(dirs /usr/lib/gcc/x86_64-w64-mingw32/12-posix /usr/x86_64-w64-mingw32/lib)
  file(MAKE_DIRECTORY ${KV_BIN})
  foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
    find_file(KV_DLL_${dll} ${dll} PATHS ${dirs} NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
    if(NOT KV_DLL_${dll})
      message(FATAL_ERROR "MinGW runtime ${dll} not found; run tools/setup")
    endif()
    execute_process(COMMAND ${CMAKE_STRIP} --strip-debug ${KV_DLL_${dll}} -o ${KV_BIN}/${dll}
                    RESULT_VARIABLE stripped)
    if(NOT stripped EQUAL 0)
      message(FATAL_ERROR "Cannot copy the MinGW runtime ${dll} without its debug sections")
    endif()
  endforeach()
endfunction()

# kv_version_resource(target DESCRIPTION text INTERNAL name ORIGINAL file [VERSION a.b.c.d]
#                     [AGENT_API text])
# Gives the module a VERSIONINFO resource; AGENT_API adds the "AgentApiVersion" value.
function(kv_version_resource target)
  cmake_parse_arguments(V "" "DESCRIPTION;INTERNAL;ORIGINAL;VERSION;AGENT_API" "" ${ARGN})
  if(NOT V_VERSION)
    set(V_VERSION ${PROJECT_VERSION})
  endif()
  string(REPLACE "." "," V_VERSION_COMMAS ${V_VERSION})
  if(V_AGENT_API)
    set(V_AGENT_API_LINE "VALUE \"AgentApiVersion\", \"${V_AGENT_API}\"")
  else()
    set(V_AGENT_API_LINE "")
  endif()
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
  configure_file(${PROJECT_SOURCE_DIR}/resources/version.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
endfunction()

# kv_compiled_targets(dir out): the targets defined under dir (its sub-folders included) that
# compile sources: executables and libraries.
function(kv_compiled_targets dir out)
  set(found "")
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(EXECUTABLE|SHARED_LIBRARY|STATIC_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
      list(APPEND found ${target})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    kv_compiled_targets(${sub} below)
    list(APPEND found ${below})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# kv_resource_includes(dir)
# windres leaves no depfile under Ninja: every resource script of the targets under dir (the
# program's and the tests') is made to depend on the files such scripts reach through their
# includes (the libraries' scripts, their ids headers and images, the ribbon markup), so that a
# change to any of them rebuilds the resources that hold it.
function(kv_resource_includes dir)
  file(GLOB included CONFIGURE_DEPENDS
       ${PROJECT_SOURCE_DIR}/app/*/*.rc ${PROJECT_SOURCE_DIR}/app/*/*.rci ${PROJECT_SOURCE_DIR}/app/*/*Ids.h
       ${PROJECT_SOURCE_DIR}/app/*/res/*.xml ${PROJECT_SOURCE_DIR}/app/*/res/*.ico
       ${PROJECT_SOURCE_DIR}/app/*/res/*.bmp ${PROJECT_SOURCE_DIR}/resources/korvane.manifest)
  kv_compiled_targets(${dir} targets)
  foreach(target ${targets})
    get_target_property(target_dir ${target} SOURCE_DIR)
    get_target_property(sources ${target} SOURCES)
    list(FILTER sources INCLUDE REGEX "\\.rc$")
    foreach(rc ${sources})
      # And what lies beside the script itself (a test's own ribbon markup, dialogs and ids).
      get_filename_component(rc ${rc} ABSOLUTE BASE_DIR ${target_dir})
      get_filename_component(rc_dir ${rc} DIRECTORY)
      file(GLOB beside CONFIGURE_DEPENDS ${rc_dir}/*.rc ${rc_dir}/*.rci ${rc_dir}/*.ribbon ${rc_dir}/*.xml
           ${rc_dir}/*Ids.h ${rc_dir}/*.ico ${rc_dir}/*.bmp)
      # Appended: a script may depend on a file made by the build already (a type library it embeds).
      set_property(SOURCE ${rc} DIRECTORY ${target_dir} APPEND PROPERTY OBJECT_DEPENDS ${included} ${beside})
    endforeach()
  endforeach()
endfunction()
