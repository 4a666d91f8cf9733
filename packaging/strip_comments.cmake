# Run by cpack on the staged files before they are packed: drops the compilers' notes
# (.comment) from the programs, as Debian's own packaging does when it strips them, with
# the objcopy of the target's binutils (a cross build's own).
file(GLOB_RECURSE programs ${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/bin/*)
foreach(program ${programs})
  execute_process(COMMAND ${CPACK_VARNOCK_OBJCOPY} --remove-section=.comment ${program} COMMAND_ERROR_IS_FATAL ANY)
endforeach()
