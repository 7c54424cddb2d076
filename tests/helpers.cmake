# SPDX-License-Identifier: MIT
# The helpers that the end-to-end tests of both builds are compiled with:
# each test target compiles them itself, since what they run (DORVANE_BINARY,
# DORVANE_WINE) is set per target.
set(dorvane_test_helpers
  ${CMAKE_CURRENT_LIST_DIR}/archives.cc
  ${CMAKE_CURRENT_LIST_DIR}/checked_run.cc
  ${CMAKE_CURRENT_LIST_DIR}/fs.cc
  ${CMAKE_CURRENT_LIST_DIR}/predict.cc
  ${CMAKE_CURRENT_LIST_DIR}/process.cc
  ${CMAKE_CURRENT_LIST_DIR}/pty.cc
  ${CMAKE_CURRENT_LIST_DIR}/same_bytes.cc
  ${CMAKE_CURRENT_LIST_DIR}/terminal.cc)
