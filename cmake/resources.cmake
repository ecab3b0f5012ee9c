# Resources and programs of the system's modules.

# kv_resources(target script.rc [DEFINES NAME=VALUE...] [DEPENDS files...])
# Preprocesses the resource script (RC_INVOKED defined, the script's folder
# and the platform headers on the include path), compiles it with kvrc into
# a source in the build folder and adds that source to the target.
function(kv_resources target script)
  cmake_parse_arguments(RC "" "" "DEFINES;DEPENDS" ${ARGN})
  get_filename_component(script ${script} ABSOLUTE)
  get_filename_component(folder ${script} DIRECTORY)
  get_filename_component(base ${script} NAME_WE)
  set(prefix ${CMAKE_CURRENT_BINARY_DIR}/${target}_${base})
  set(defines -DRC_INVOKED)
  foreach(define ${RC_DEFINES})
    list(APPEND defines -D${define})
  endforeach()
  add_custom_command(
    OUTPUT ${prefix}_res.cpp
    COMMAND ${CMAKE_C_COMPILER} -E -P -x c ${defines} -I${folder} -I${PROJECT_SOURCE_DIR}/platform/include
            -MD -MF ${prefix}.rc.d -MT ${prefix}_res.cpp ${script} -o ${prefix}.rc.i
    COMMAND kvrc ${prefix}.rc.i ${prefix}_res.cpp ${folder}
    DEPENDS ${script} kvrc ${RC_DEPENDS}
    DEPFILE ${prefix}.rc.d
    COMMENT "Compiling resources ${base}.rc for ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE ${prefix}_res.cpp)
endfunction()

# kv_program(NAME sources...): a program of the system. The platform's
# start-up code (platform/entry) calls its WinMain with the command line
# and the show state its creator asked for.
function(kv_program name)
  add_executable(${name} ${ARGN} ${PROJECT_SOURCE_DIR}/platform/entry/winmain.cpp)
  target_link_libraries(${name} PRIVATE kvplatform)
endfunction()
