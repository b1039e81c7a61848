#!/bin/sh
# The kill loop of the metric upload processing and the publish: a server process (the duv-ev suite's
# own, over an embedded store in a temporary folder, on a loopback port) uploads, processes and
# publishes owner workbooks in a loop and is killed (SIGKILL) at a random moment; a second process then
# starts over the same store and checks it: the store opens, every acknowledged processing is stored whole
# with its audit records, no run is left open, no upload is stored in part, every published period holds
# one row from a run no older than the last acknowledged publish. Bounded: 20 kills by default, and each
# loop ends by itself after 400 rounds.
#
# Usage: tests/kill_loops/upload_publish.sh [build folder] [kills]
set -eu
build=${1:-build}
kills=${2:-20}
bin="$build/tests/duvev_scorecard/test_duvev_scorecard"
[ -x "$bin" ] || { echo "no $bin: build the target test_duvev_scorecard first" >&2; exit 2; }
folder=$(mktemp -d /tmp/pxq-kill-upload-XXXXXX)
trap 'rm -rf "$folder"' EXIT

round=1
while [ "$round" -le "$kills" ]; do
  PXQ_TEST_SERVER_FOLDER="$folder" PXQ_KILL_ROLE=loop "$bin" --gtest_filter=RunKillChild.Loop >>"$folder/loop.log" 2>&1 &
  pid=$!
  # A random moment of the loop: the process starts its server in a fraction of a second, and a round of
  # the loop takes tens of milliseconds.
  delay=$(awk -v seed="$$$round" 'BEGIN { srand(seed); printf "%.2f", 0.4 + rand() * 2.5 }')
  sleep "$delay"
  if kill -9 "$pid" 2>/dev/null; then
    wait "$pid" 2>/dev/null || true
  else
    # The loop ended before its kill: only a failure ends it that early.
    if ! wait "$pid"; then tail -n 60 "$folder/loop.log"; echo "round $round: the loop failed" >&2; exit 1; fi
  fi
  if ! PXQ_TEST_SERVER_FOLDER="$folder" PXQ_KILL_ROLE=loop-check "$bin" --gtest_filter=RunKillChild.LoopCheck \
      >"$folder/check.log" 2>&1; then
    grep -v '^INFO\|^# \|^20..\/' "$folder/check.log" | tail -n 60
    echo "round $round: the check after the kill FAILED" >&2
    if [ -n "${PXQ_KILL_KEEP:-}" ]; then trap - EXIT; echo "the store is kept in $folder" >&2; fi
    exit 1
  fi
  acknowledged=$(grep -c '^u' "$folder/journal" 2>/dev/null || true)
  echo "round $round: killed after ${delay}s; ${acknowledged:-0} acknowledged processings so far; the store checked"
  round=$((round + 1))
done
echo "upload and publish kill loop: $kills kills, every check passed"
