# Run by CPack once it has laid out what a package will hold (CPACK_PRE_BUILD_SCRIPTS): gives
# every file and folder there the time SOURCE_DATE_EPOCH names (packaging/windows/build sets
# it), since NSIS and the zip keep each file's time. Without it the times stay as they are.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
    return()
endif()
file(GLOB_RECURSE entries LIST_DIRECTORIES true "${CPACK_TEMPORARY_DIRECTORY}/*")
if(entries)
    execute_process(COMMAND touch -h -d "@$ENV{SOURCE_DATE_EPOCH}" ${entries}
                    "${CPACK_TEMPORARY_DIRECTORY}" COMMAND_ERROR_IS_FATAL ANY)
endif()
