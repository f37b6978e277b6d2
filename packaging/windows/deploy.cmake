# What halvora.exe needs beside it on Windows, installed with it, so that `cmake --install` lays
# out a folder that runs as it is and CPack packs that same folder (installer and zip):
#   halvora.exe, Qt6Core.dll, Qt6Gui.dll, Qt6Widgets.dll
#   platforms/qwindows.dll           the window system itself
#   styles/qwindowsvistastyle.dll    the native look of the list and the buttons
#   libstdc++-6.dll, libgcc_s_seh-1.dll, libwinpthread-1.dll   the MinGW runtime
#   licenses/                        the licences of all of these
# Qt finds its plugins in these folders beside the program without a qt.conf. The program reads
# no image format but PNG (built into Qt Gui), so no imageformats plugin is needed.

foreach(module IN ITEMS Core Gui Widgets)
    install(FILES $<TARGET_FILE:Qt6::${module}> DESTINATION .)
endforeach()
install(FILES $<TARGET_FILE:Qt6::QWindowsIntegrationPlugin> DESTINATION platforms)
install(FILES $<TARGET_FILE:Qt6::QWindowsVistaStylePlugin> DESTINATION styles)

# The runtime DLLs of the compiler that built the program: ask the compiler where they are.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    include(${PROJECT_SOURCE_DIR}/cmake/mingw-runtime.cmake)
    halvora_mingw_runtime(runtime_dlls missing_dlls)
    if(missing_dlls)
        message(FATAL_ERROR "${CMAKE_CXX_COMPILER} does not know where ${missing_dlls} is; it "
                            "must ship with halvora.exe")
    endif()
    install(FILES ${runtime_dlls} DESTINATION .)
endif()

# The licences of all of it, in licenses/ beside the program (packaging/windows/licences.cmake).
include(${CMAKE_CURRENT_LIST_DIR}/licences.cmake)
halvora_windows_licences(${PROJECT_BINARY_DIR}/licenses "${runtime_dlls}")
install(DIRECTORY ${PROJECT_BINARY_DIR}/licenses/ DESTINATION licenses)

# The linker's PE time stamp would make every link of the same sources another file; the copies
# that ship are stripped, and strip writes SOURCE_DATE_EPOCH there (packaging/windows/build).
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_link_options(halvora PRIVATE -Wl,--no-insert-timestamp)
endif()

# `cmake --install --strip` and CPack strip the program, but only targets of this project: the
# copied DLLs are stripped here, which takes libstdc++-6.dll alone from 23 MB to 2 MB.
if(CMAKE_STRIP)
    install(CODE "
        if(CMAKE_INSTALL_DO_STRIP)
            file(GLOB_RECURSE dlls \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/*.dll\")
            foreach(dll IN LISTS dlls)
                execute_process(COMMAND \"${CMAKE_STRIP}\" \"\${dll}\" COMMAND_ERROR_IS_FATAL ANY)
            endforeach()
        endif()")
endif()
