# Cross builds run their tests on this machine: qemu-user for the Raspberry Pi builds, Wine
# for Windows (CMAKE_CROSSCOMPILING_EMULATOR, set by the tool chain file, serves the tests
# that CTest starts itself). EMULATED says which: empty in a native build, qemu or wine.
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  set(EMULATED "")
elseif(WIN32)
  set(EMULATED wine)
else()
  set(EMULATED qemu)
endif()

if(EMULATED)
  find_program(HOST_CC NAMES gcc cc REQUIRED)
  # Wine gets a prefix of the build's own, made and its server started before the first
  # test that needs it, the server stopped after the last.
  set(WINE_PREFIX ${CMAKE_BINARY_DIR}/wine-prefix)
  if(EMULATED STREQUAL wine)
    add_test(NAME wine_prefix COMMAND ${PROJECT_SOURCE_DIR}/cmake/wine-prefix ${WINE_PREFIX})
    set_tests_properties(wine_prefix PROPERTIES FIXTURES_SETUP emulator TIMEOUT 300)
    add_test(NAME wine_stop COMMAND ${PROJECT_SOURCE_DIR}/cmake/wine-prefix ${WINE_PREFIX} --stop)
    set_tests_properties(wine_stop PROPERTIES FIXTURES_CLEANUP emulator TIMEOUT 60)
  elseif(CMAKE_SIZEOF_VOID_P EQUAL 4)
    # The tests' faked clock for 64-bit time on a 32-bit target (faketime64.c).
    add_library(faketime64 MODULE ${PROJECT_SOURCE_DIR}/cmake/faketime64.c)
    target_link_libraries(faketime64 PRIVATE dl)
  endif()
endif()

# emulated_program(VAR TARGET): VAR becomes a path that runs TARGET on this machine, for
# tests that start a program themselves (Python scripts, a test that forks it). In a
# native build that is the target's own file; in a cross build a small static program of
# this machine's (cmake/emulated_run.c) that runs the file under qemu-user or Wine. Tests
# that use it need the fixture "emulator" (FIXTURES_REQUIRED).
function(emulated_program var target)
  if(NOT EMULATED)
    set(${var} $<TARGET_FILE:${target}> PARENT_SCOPE)
    return()
  endif()
  set(runner ${CMAKE_BINARY_DIR}/emulated/${target})
  set(${var} ${runner} PARENT_SCOPE)
  if(TARGET emulated_${target})
    return()
  endif()
  if(EMULATED STREQUAL wine)
    set(defines -DEMULATOR="/usr/lib/wine/wine64" -DWINE_PREFIX="${WINE_PREFIX}")
  else()
    list(GET CMAKE_CROSSCOMPILING_EMULATOR 1 arch)
    set(defines -DEMULATOR="qemu-${arch}-static")
    if(arch STREQUAL arm)
      list(APPEND defines -DSDL_SOFTWARE)
    endif()
    if(TARGET faketime64)
      list(APPEND defines -DFAKETIME64="$<TARGET_FILE:faketime64>")
    endif()
  endif()
  add_custom_command(
    OUTPUT ${runner}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/emulated
    COMMAND ${HOST_CC} -std=c99 -O2 -static -o ${runner} ${defines}
            -DPROGRAM="$<TARGET_FILE:${target}>" ${PROJECT_SOURCE_DIR}/cmake/emulated_run.c
    DEPENDS ${PROJECT_SOURCE_DIR}/cmake/emulated_run.c
    COMMENT "Building the emulator's stand-in for ${target}"
    VERBATIM)
  add_custom_target(emulated_${target} ALL DEPENDS ${runner})
  add_dependencies(emulated_${target} ${target})
  if(TARGET faketime64)
    add_dependencies(emulated_${target} faketime64)
  endif()
endfunction()
