# Every GoogleTest and Qt Test program runs through tests/support/run_test_program.py, which
# passes a run only when the program ran to its last case: one that ends with status 0 half way
# fails. CMake puts a target's emulator before the program in its add_test and
# gtest_discover_tests commands; CMake 3.29 and later have a test launcher for that instead.
# On Linux that is every program of the project, so a test that runs any other built program
# directly fails, saying it saw no test program's output: run such a program from a Python
# suite. tests/CMakeLists.txt holds programs that end half way, registered as every test program
# is, whose tests pass only when this check reports them.
#
#   HALVORA_TEST_RUNNER    the runner's command; a Windows build puts Wine after it
#                          (tests/wine/windows_tests.cmake)
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(HALVORA_TEST_RUNNER ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/support/run_test_program.py)
if(NOT CMAKE_CROSSCOMPILING)
    if(CMAKE_VERSION VERSION_GREATER_EQUAL 3.29)
        set(CMAKE_TEST_LAUNCHER ${HALVORA_TEST_RUNNER} --)
    else()
        set(CMAKE_CROSSCOMPILING_EMULATOR ${HALVORA_TEST_RUNNER} --)
    endif()
endif()
include(${PROJECT_SOURCE_DIR}/tests/wine/windows_tests.cmake)
