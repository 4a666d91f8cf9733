# Real-mode DOS .COM programs, built by the host's g++ for 16-bit real mode. The commands
# are custom so that none of the project's Linux compile options or sanitizers reach them.
# The link makes an ELF file by the program's link script, with every section that nothing
# reaches dropped and every section the script does not place refused; objcopy writes its
# image as the .COM. What each program brings (its start-up code, link script, header
# folder and any flags of its own) stays in its own folder.
#
#   dos_com(TARGET NAME START file LINK_SCRIPT file INCLUDE dir [FLAGS flag...]
#           SOURCES file... [DEPENDS target...])
#   dos_com(TARGET NAME LIKE other_target SOURCES file... [DEPENDS target...])
#
# makes NAME.COM in the current binary folder, built by the custom target TARGET (part of
# `all`). LIKE takes the start-up code, link script and flags of a DOS program made before
# (a test helper built as its program is). TARGET carries what others need as properties:
#   DOS_COM             the .COM file
#   DOS_COMPILE_FLAGS   the compile flags, for checks that compile the logic on their own
#   DOS_START, DOS_LINK_SCRIPT, DOS_HEADERS   the rest of the recipe, read by LIKE

# Freestanding, no header but the program's own; every section of its own, so that the
# link can drop what nothing reaches.
set(DOS_COM_COMPILE_FLAGS
    -std=c++17 -m16 -march=i386 -Os -ffreestanding -nostdinc -nostdinc++ -fno-exceptions
    -fno-rtti -fno-pic -fno-asynchronous-unwind-tables -fno-stack-protector
    -fno-threadsafe-statics -ffunction-sections -fdata-sections -Wall -Wextra)

function(dos_com target name)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "START;LINK_SCRIPT;INCLUDE;LIKE" "FLAGS;SOURCES;DEPENDS")
  if(arg_LIKE)
    get_target_property(flags ${arg_LIKE} DOS_COMPILE_FLAGS)
    get_target_property(start ${arg_LIKE} DOS_START)
    get_target_property(script ${arg_LIKE} DOS_LINK_SCRIPT)
    get_target_property(headers ${arg_LIKE} DOS_HEADERS)
  else()
    set(flags ${DOS_COM_COMPILE_FLAGS} ${arg_FLAGS} -I${arg_INCLUDE})
    set(start ${arg_START})
    set(script ${arg_LINK_SCRIPT})
    file(GLOB headers CONFIGURE_DEPENDS ${arg_INCLUDE}/*.h)
  endif()
  set(link_flags -nostdlib -static -no-pie -T ${script} -Wl,--gc-sections
      -Wl,--orphan-handling=error -Wl,--build-id=none -Wl,--no-warn-rwx-segments)
  set(elf ${CMAKE_CURRENT_BINARY_DIR}/${name}.elf)
  set(com ${CMAKE_CURRENT_BINARY_DIR}/${name}.COM)
  add_custom_command(
    OUTPUT ${com}
    BYPRODUCTS ${elf}
    COMMAND ${CMAKE_CXX_COMPILER} ${flags} ${link_flags} -o ${elf} ${start} ${arg_SOURCES}
    COMMAND ${CMAKE_OBJCOPY} -O binary ${elf} ${com}
    DEPENDS ${start} ${arg_SOURCES} ${headers} ${script}
    COMMENT "Building ${name}.COM for real-mode DOS"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${com})
  if(arg_DEPENDS)
    add_dependencies(${target} ${arg_DEPENDS})
  endif()
  set_target_properties(${target} PROPERTIES DOS_COM ${com} DOS_COMPILE_FLAGS "${flags}"
                        DOS_START ${start} DOS_LINK_SCRIPT ${script} DOS_HEADERS "${headers}")
endfunction()

# dos_com_supported(VAR): VAR is true when this compiler builds real-mode code with the
# flags above: an x86 g++ does, a Raspberry Pi's ARM compiler refuses -m16. The project's
# own flags (a packager's, say) stay out of the probe as they stay out of the recipe.
function(dos_com_supported var)
  include(CheckCXXSourceCompiles)
  set(CMAKE_CXX_FLAGS "")
  set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
  list(JOIN DOS_COM_COMPILE_FLAGS " " CMAKE_REQUIRED_FLAGS)
  check_cxx_source_compiles("extern \"C\" void dosExit() { asm volatile(\"int $0x21\" : : \"a\"(0x4C00)); }"
                            ${var})
endfunction()
