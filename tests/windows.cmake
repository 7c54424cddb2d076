# SPDX-License-Identifier: MIT
# The end-to-end tests run against the Windows build under Wine: the same test
# sources, launching `wine64 dorvane.exe`, plus the console tests that need
# Wine's console.
find_package(GTest REQUIRED)
include(GoogleTest)
include(${CMAKE_CURRENT_LIST_DIR}/helpers.cmake)

set(DORVANE_WINE /usr/lib/wine/wine64 CACHE FILEPATH "Wine's loader")
set(wine_prefix ${PROJECT_BINARY_DIR}/wine-prefix)

# The console tests time key presses through Wine's console: they run alone,
# not beside other tests competing for the same Wine server.
set(command_sources command_test.cc unix_test.cc real_tools_test.cc signal_test.cc rules_test.cc
  locale_test.cc usage_errors_test.cc signed_test.cc)
set(console_sources console_test.cc)
foreach(suite command console)
  add_executable(${suite}_test_windows ${dorvane_test_helpers} ${${suite}_sources})
  target_include_directories(${suite}_test_windows PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_definitions(${suite}_test_windows PRIVATE
    DORVANE_BINARY="${DORVANE_WINDOWS_EXE}"
    DORVANE_WINE="${DORVANE_WINE}"
    DORVANE_WINEPREFIX="${wine_prefix}"
    DORVANE_VERSION="${PROJECT_VERSION}")
  target_link_libraries(${suite}_test_windows PRIVATE GTest::gtest_main util)
endforeach()

# -g under Wine, which has no git: a stand-in git.exe (fake_git.cc) in a
# folder of its own, which the tests put on the PATH or copy beside a run.
find_program(DORVANE_MINGW_CXX x86_64-w64-mingw32-g++ REQUIRED)
set(fake_git_dir ${PROJECT_BINARY_DIR}/fake-git)
add_custom_command(OUTPUT ${fake_git_dir}/git.exe
  COMMAND ${CMAKE_COMMAND} -E make_directory ${fake_git_dir}
  COMMAND ${DORVANE_MINGW_CXX} -O2 -Wall -Wextra -Werror -static
    -o ${fake_git_dir}/git.exe ${CMAKE_CURRENT_SOURCE_DIR}/fake_git.cc
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/fake_git.cc
  COMMENT "Building the stand-in git.exe")
add_custom_target(fake_git ALL DEPENDS ${fake_git_dir}/git.exe)
add_executable(git_test_windows ${dorvane_test_helpers} git_windows_test.cc)
add_dependencies(git_test_windows fake_git)
target_include_directories(git_test_windows PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_definitions(git_test_windows PRIVATE
  DORVANE_BINARY="${DORVANE_WINDOWS_EXE}"
  DORVANE_WINE="${DORVANE_WINE}"
  DORVANE_WINEPREFIX="${wine_prefix}"
  DORVANE_VERSION="${PROJECT_VERSION}"
  DORVANE_FAKE_GIT_DIR="${fake_git_dir}")
target_link_libraries(git_test_windows PRIVATE GTest::gtest_main util)

# One prefix for all tests, its server kept running from the first test to the
# last: a run takes a fraction of a second instead of several.
set(wine_prefix_script ${CMAKE_CURRENT_SOURCE_DIR}/wine-prefix.sh)
add_test(NAME windows.wine_start
  COMMAND sh ${wine_prefix_script} start ${DORVANE_WINE} ${wine_prefix} ${DORVANE_WINDOWS_EXE})
add_test(NAME windows.wine_stop COMMAND sh ${wine_prefix_script} stop ${DORVANE_WINE} ${wine_prefix})
set_tests_properties(windows.wine_start PROPERTIES FIXTURES_SETUP wine TIMEOUT 300)
set_tests_properties(windows.wine_stop PROPERTIES FIXTURES_CLEANUP wine)
gtest_discover_tests(command_test_windows TEST_PREFIX windows. DISCOVERY_TIMEOUT 60
  PROPERTIES TIMEOUT 300 FIXTURES_REQUIRED wine LABELS end-to-end)
gtest_discover_tests(git_test_windows TEST_PREFIX windows. DISCOVERY_TIMEOUT 60
  PROPERTIES TIMEOUT 300 FIXTURES_REQUIRED wine LABELS end-to-end)
gtest_discover_tests(console_test_windows TEST_PREFIX windows. DISCOVERY_TIMEOUT 60
  PROPERTIES TIMEOUT 300 FIXTURES_REQUIRED wine RUN_SERIAL TRUE LABELS end-to-end)

# The .exe runs on its own: it imports system DLLs only (ADVAPI32 for the
# seed of the stack protector's guard).
add_test(NAME windows.imports_system_dlls_only
  COMMAND sh -c [=[
    dump=$(x86_64-w64-mingw32-objdump -p "$1") || exit 1
    printf '%s\n' "$dump" | sed -n 's/^[[:space:]]*DLL Name: //p' |
      grep -vixE 'advapi32\.dll|kernel32\.dll|msvcrt\.dll' && exit 1
    exit 0
  ]=] sh ${DORVANE_WINDOWS_EXE})

# The unit tests of the open, copy and save policy and of the repairs over it
# (cli/save_test.cc, cli/unix-repair_test.cc), of the save over the system's
# files (tests/save_on_disk_test.cc), of the options over
# wide-character arguments (cli/options_test.cc) and of the paths the file
# calls are given (cli/path_test.cc), built for
# Windows with the mingw toolchain in a build of their own below this one,
# GoogleTest included, and run under Wine.
include(ExternalProject)
ExternalProject_Add(save_test_windows
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${PROJECT_BINARY_DIR}/mingw
  CMAKE_ARGS
    -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/mingw-w64-x86_64.cmake
    -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
    -DDORVANE_TESTS=ON
    -DDORVANE_WERROR=${DORVANE_WERROR}
  BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --target save_test save_on_disk_test
    unix-repair_test options_test path_test
  BUILD_ALWAYS TRUE
  INSTALL_COMMAND "")
foreach(unit save save_on_disk unix-repair options path)
  add_test(NAME windows.${unit}_test
    COMMAND ${DORVANE_WINE} ${PROJECT_BINARY_DIR}/mingw/tests/${unit}_test.exe)
  set_tests_properties(windows.${unit}_test PROPERTIES FIXTURES_REQUIRED wine TIMEOUT 300
    ENVIRONMENT "WINEPREFIX=${wine_prefix};WINEDEBUG=-all")
endforeach()

# Every test runs once, but for the signal test (SignalDuringTheSave), which
# the windows-test-sigint preset runs apart and once more should it fail:
# Wine turns a SIGINT into Ctrl+C from inside its signal handler, where it
# creates the thread that runs the console's control handlers. A SIGINT that
# lands while Wine's own code is in the C library's malloc, as when it loads
# the libraries at start, breaks that heap, which only Wine uses: the run
# prints "malloc assertion failure in sysmalloc" and hangs in pthread_exit,
# or spins on an access violation at 0x202, until it is killed (seen about
# once in 150 to 450 runs signalled in their first second, and in 1 of 9
# runs of the test). Windows raises Ctrl+C in a new thread, not inside a
# signal handler. windows.retries, run last by the windows-test-retries
# preset, reads the log of that run and names a test that passed only on its
# second run after "FLAKY:".
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_test(NAME windows.retries
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/retries.py
    ${PROJECT_BINARY_DIR}/Testing/windows-test-sigint.log)
set_tests_properties(windows.retries PROPERTIES LABELS retries)
