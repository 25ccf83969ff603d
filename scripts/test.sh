#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test headless: unit tests, GUI tests and system
# tests, under a private X server, window manager, sound server and RTMP server. Extra arguments go to
# ctest (for example: -L unit). Ends with a pass/fail summary and a non-zero status on any failure.
set -uo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh || { echo "BUILD FAILED"; exit 1; }
tests/harness/with_services.sh ctest --test-dir build --output-on-failure --timeout 300 "$@"
status=$?
echo
if [ $status -eq 0 ]; then
  echo "TEST SUMMARY: ALL TESTS PASSED"
else
  echo "TEST SUMMARY: TESTS FAILED (status $status)"
fi
exit $status
