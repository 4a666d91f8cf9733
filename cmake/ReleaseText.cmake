# release_text(INPUT OUTPUT): OUTPUT is INPUT with @PROJECT_VERSION@ and
# @VARNOCK_RELEASE_DATE@ filled in and nothing else changed (the texts hold display codes
# such as @CLS@ that a general substitution would eat). Written at configure time, and
# only when it changes; an edit of INPUT configures again.
function(release_text input output)
  get_filename_component(input ${input} ABSOLUTE)
  file(READ ${input} text)
  string(REPLACE "@PROJECT_VERSION@" "${PROJECT_VERSION}" text "${text}")
  string(REPLACE "@VARNOCK_RELEASE_DATE@" "${VARNOCK_RELEASE_DATE}" text "${text}")
  file(WRITE ${output}.new "${text}")
  configure_file(${output}.new ${output} COPYONLY)
  file(REMOVE ${output}.new)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${input})
endfunction()
