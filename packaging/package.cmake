# How `cpack` packs what `cmake --install` installs. On Linux that is a Debian package; build it
# from a release build (packaging/make-deb does all of it).

set(HALVORA_PACKAGE_MAINTAINER "Halvora developers <developers@halvora.example>" CACHE STRING
    "Who answers for the package, as \"Name <address>\"")

# Values reach CPackConfig.cmake as written here, without a second round of unescaping.
set(CPACK_VERBATIM_VARIABLES ON)
set(CPACK_PACKAGE_NAME halvora)
set(CPACK_PACKAGE_VENDOR Halvora)
set(CPACK_PACKAGE_CONTACT "${HALVORA_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION_FILE ${CMAKE_CURRENT_LIST_DIR}/description.txt)
set(CPACK_STRIP_FILES ON)
# Build trees and the repository itself stay out of `cpack --config CPackSourceConfig.cmake`.
set(CPACK_SOURCE_IGNORE_FILES "/\\.git/" "/build[^/]*/" "/\\.cache/" "__pycache__")

if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    set(CPACK_GENERATOR DEB)
elseif(WIN32)
    # An installer and a portable zip (packaging/windows/build makes both).
    include(${CMAKE_CURRENT_LIST_DIR}/windows/nsis.cmake)
else()
    set(CPACK_GENERATOR ZIP)
endif()

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The first packaging of each version; packaging/changelog says so too.
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${HALVORA_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The Qt and C++ libraries the program links come from dpkg-shlibdeps. Qt's platform plugins
# are loaded at run time, so no linker sees them, and libqt6gui6 only recommends them: without
# them the widget cannot open a window at all.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")

if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    include(${CMAKE_CURRENT_LIST_DIR}/debian.cmake)
endif()

include(CPack)
