# release_text(INPUT OUTPUT): OUTPUT is INPUT with the release's facts filled in and
# nothing else changed (the texts hold display codes such as @CLS@ that a general
# substitution would eat): @PROJECT_VERSION@ (1.0), @VARNOCK_VERSION_DIGITS@ (10, as in
# the archives' names) and @VARNOCK_RELEASE_DATE@. Written at configure time, and only
# when it changes; an edit of INPUT configures again.
string(REPLACE "." "" VARNOCK_VERSION_DIGITS ${PROJECT_VERSION})

function(release_text input output)
  get_filename_component(input ${input} ABSOLUTE)
  file(READ ${input} text)
  foreach(name PROJECT_VERSION VARNOCK_VERSION_DIGITS VARNOCK_RELEASE_DATE)
    string(REPLACE "@${name}@" "${${name}}" text "${text}")
  endforeach()
  file(WRITE ${output}.new "${text}")
  configure_file(${output}.new ${output} COPYONLY)
  file(REMOVE ${output}.new)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${input})
endfunction()
