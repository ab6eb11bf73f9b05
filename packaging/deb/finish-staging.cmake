# Run by CPack on the staging folder of the Debian package, after the install
# and before packing: the programs without the compiler's notes (as Debian
# strips them), the man pages compressed (gzip -9n, as Debian wants them),
# and the package's changelog, compressed, beside the copyright.
set(root "${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
foreach(program hopstone hopstone-kisssim)
  execute_process(
    COMMAND "${CPACK_HOPSTONE_STRIP}" --remove-section=.comment
            --remove-section=.note "${root}${CPACK_HOPSTONE_BIN_DIR}/${program}"
    RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "strip ${program} failed")
  endif()
endforeach()
file(GLOB pages "${root}${CPACK_HOPSTONE_MAN_DIR}/../man*/*.[1-8]")
if(NOT pages)
  message(FATAL_ERROR "no man pages in ${root}${CPACK_HOPSTONE_MAN_DIR}: "
                      "is scdoc installed?")
endif()
set(changelog "${root}${CPACK_HOPSTONE_DOC_DIR}/changelog")
file(COPY_FILE "${CPACK_HOPSTONE_CHANGELOG}" "${changelog}")
foreach(file ${pages} "${changelog}")
  execute_process(COMMAND gzip -9nf "${file}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip ${file} failed")
  endif()
endforeach()
