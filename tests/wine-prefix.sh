#!/bin/sh
# SPDX-License-Identifier: MIT
# Starts or stops the Wine prefix that the tests of the Windows build share.
#   wine-prefix.sh start WINE PREFIX EXE   create or update the prefix, keep its
#                                          server running
#   wine-prefix.sh stop WINE PREFIX        end the server and Wine's services
set -eu
action=$1 wine=$2
export WINEPREFIX="$3" WINEDEBUG=-all
# No installer dialogs for Mono and Gecko, which no test needs.
export WINEDLLOVERRIDES="mscoree,mshtml="
server="$(dirname "$wine")/wineserver"

case $action in
start)
  if [ ! -f "$4" ]; then
    echo "$4 is missing: cmake --workflow --preset windows builds it" >&2
    exit 1
  fi
  # A server left over from an interrupted run would not be persistent.
  "$server" -k 2>/dev/null || true
  mkdir -p "$WINEPREFIX"
  # A persistent server, and Wine's services started here with no pipe of a
  # test as their output: a run then ends when dorvane.exe ends.
  "$server" -p </dev/null >/dev/null 2>&1
  "$wine" wineboot </dev/null >"$WINEPREFIX.log" 2>&1
  ;;
stop)
  "$server" -k || true
  "$server" -w
  ;;
esac
