# What Debian wants beside every package's files: the licence in its machine-readable form and
# the package's own change log, both in /usr/share/doc/halvora.

# The change log names the package's version; a new version needs a new entry at its top.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/changelog top LIMIT_COUNT 1)
set(expected "${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE}")
if(NOT top MATCHES "^halvora \\(${expected}\\) ")
    message(FATAL_ERROR "packaging/changelog begins with \"${top}\"; the package is ${expected}: "
                        "add an entry for it at the top")
endif()

halvora_gzip(packaging/changelog changelog.Debian.gz)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright ${CMAKE_CURRENT_BINARY_DIR}/changelog.Debian.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/halvora)
halvora_install_folder(${CMAKE_INSTALL_DATADIR}/doc/halvora)
