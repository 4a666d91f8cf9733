# Compiles every logic file as the real-mode DOS build does, checking syntax only.
foreach(source ${SOURCES})
  execute_process(
    COMMAND ${COMPILER} -m16 -march=i386 -Os -ffreestanding -fno-exceptions -fno-rtti
            -nostdinc -nostdinc++ -Wall -Wextra -Werror -fsyntax-only -I${INCLUDE} ${source}
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${source} does not compile freestanding")
  endif()
endforeach()
