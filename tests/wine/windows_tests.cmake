# The test programs of a Windows build run under Wine, each run in a Wine prefix of its own
# (tests/wine/prefix): Wine is their emulator, set on each test program, never for the whole
# project, so that a script test can never be handed to Wine and pass unseen. The run goes
# through the check that the program ran to its end (cmake/test-programs.cmake).
#
#   halvora_windows_test(<target>)   call before gtest_discover_tests or add_test of <target>
#   HALVORA_QTEST_ARGS               arguments for a Qt Test program's add_test
#
# Elsewhere the function does nothing and the arguments are empty.

if(NOT WIN32)
    function(halvora_windows_test target)
    endfunction()
    return()
endif()

# Debian packages GoogleTest as source; it is built here with the compiler of this build.
find_package(GTest QUIET CONFIG)
if(NOT GTest_FOUND)
    set(googletest_source /usr/src/googletest)
    if(NOT EXISTS ${googletest_source}/CMakeLists.txt)
        message(FATAL_ERROR "no GoogleTest source in ${googletest_source}: install googletest")
    endif()
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory(${googletest_source} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
endif()

find_program(HALVORA_WINE wine)
if(NOT HALVORA_WINE)
    message(FATAL_ERROR "the Windows tests run under Wine: install wine and wine64")
endif()

# The folders of the DLLs the test programs load: Qt's, and the compiler's runtime.
set(halvora_dll_dirs ${QT6_INSTALL_PREFIX}/${QT6_INSTALL_BINS})
include(${PROJECT_SOURCE_DIR}/cmake/mingw-runtime.cmake)
halvora_mingw_runtime(runtime_dlls missing_dlls)
foreach(path IN LISTS runtime_dlls)
    get_filename_component(dir "${path}" DIRECTORY)
    list(APPEND halvora_dll_dirs "${dir}")
endforeach()
list(REMOVE_DUPLICATES halvora_dll_dirs)
string(REPLACE ";" ":" halvora_dll_dirs "${halvora_dll_dirs}")

# Qt Test sends its plain log to the debugger on Windows when it goes to the standard output;
# named as a file, Wine's standard error reaches CTest.
set(HALVORA_QTEST_ARGS -o Z:/dev/stderr,txt)

set(HALVORA_WINE_TEMPLATE ${CMAKE_BINARY_DIR}/wine-template)
function(halvora_windows_test target)
    set_property(TARGET ${target} PROPERTY CROSSCOMPILING_EMULATOR ${HALVORA_TEST_RUNNER}
                 ${CMAKE_SOURCE_DIR}/tests/wine/prefix run ${HALVORA_WINE_TEMPLATE}
                 ${halvora_dll_dirs} --)
endfunction()
