# Builds the manual page from its source: cmake -DSOURCE=pixolve.1.in -DOUTPUT=pixolve.1
# -DVERSION=... -DBIN_DIR=... -DLIBRARY_DIR=... -DDATA_DIR=... -P ManPage.cmake
# writes OUTPUT with the @NAME@ words filled in, and OUTPUT.gz compressed as Debian wants it
# (no name or time stamp inside, so that two builds give the same bytes).
foreach(name SOURCE OUTPUT VERSION BIN_DIR LIBRARY_DIR DATA_DIR)
  if(NOT DEFINED ${name})
    message(FATAL_ERROR "ManPage.cmake needs -D${name}=...")
  endif()
endforeach()
configure_file(${SOURCE} ${OUTPUT} @ONLY)
execute_process(COMMAND gzip -9 -n -c ${OUTPUT} OUTPUT_FILE ${OUTPUT}.gz RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "gzip failed: ${result}")
endif()
