# The Windows resources of the two programs: icon, manifest, version. Included
# by the Windows branches of src/shell and src/cli, each for its program.
# windres is the toolchain's CMAKE_RC_COMPILER.
enable_language(RC)

set(CENDRIX_WINDOWS_PACKAGING ${CMAKE_CURRENT_LIST_DIR})

# cendrix_add_windows_resources(TARGET DESCRIPTION MANIFEST): gives the
# program's executable its resources, from program.rc.in.
function(cendrix_add_windows_resources target description manifest)
  set(CENDRIX_RC_NAME ${target})
  set(CENDRIX_RC_FILE ${target}.exe)
  set(CENDRIX_RC_DESCRIPTION ${description})
  set(CENDRIX_RC_ICON ${CENDRIX_WINDOWS_PACKAGING}/cendrix.ico)
  set(CENDRIX_RC_MANIFEST ${CENDRIX_WINDOWS_PACKAGING}/${manifest})
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
  configure_file(${CENDRIX_WINDOWS_PACKAGING}/program.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
  # The resource compiler reads these files; a change to one rebuilds it.
  set_source_files_properties(${rc} PROPERTIES
    OBJECT_DEPENDS "${CENDRIX_RC_ICON};${CENDRIX_RC_MANIFEST}")
endfunction()
