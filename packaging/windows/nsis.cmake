# The Windows installer (NSIS, built on Linux with Debian's makensis) and the portable zip, both
# from what `cmake --install` lays out (packaging/windows/deploy.cmake):
#   Halvora-<version>-win64.exe   installs per user or for all users, see NSIS.template.in
#   Halvora-<version>-win64.zip   the same folder, to unpack anywhere and run
set(CPACK_GENERATOR NSIS ZIP)
set(CPACK_PACKAGE_FILE_NAME "Halvora-${PROJECT_VERSION}-win64")
set(CPACK_PACKAGE_INSTALL_DIRECTORY Halvora)
set(CPACK_NSIS_COMPRESSOR "/SOLID lzma")
# CPack takes NSIS.template.in from the module path before its own.
list(PREPEND CMAKE_MODULE_PATH ${CMAKE_CURRENT_LIST_DIR})
# Every file laid out takes one time, so that the installer and the zip, which keep it, are the
# same bytes for the same sources; then the uninstaller's list of the program's files.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/fixed-times.cmake
    ${CMAKE_CURRENT_LIST_DIR}/program-files.cmake)
# Values only our template uses; CPack passes on every CPACK_ variable.
set(CPACK_HALVORA_NSIS_ICON ${PROJECT_SOURCE_DIR}/data/windows/halvora.ico)
set(CPACK_HALVORA_NSIS_VERSION4 "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0")
