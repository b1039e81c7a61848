# Shared parts of the kill loops (sourced, not run): a loop starts one half of a test binary's disabled
# kill-loop tests in a process of its own, kills it with SIGKILL at a random moment, then runs the other
# half, which starts again on the same folders and checks them; any failed check ends the loop.
# Loopback only, bounded: KILLS rounds (20), each kill after a pause of PAUSE_MIN_MS to PAUSE_MAX_MS
# (100 to 2500) milliseconds, each check within CHECK_SECONDS (300). BUILD names the build folder
# (build). The folders stay in KILL_LOOP_DIR (a fresh temporary one) when a check fails.
set -euo pipefail

KL_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
KL_BUILD=${BUILD:-build}
KILLS=${KILLS:-20}
PAUSE_MIN_MS=${PAUSE_MIN_MS:-100}
PAUSE_MAX_MS=${PAUSE_MAX_MS:-2500}
CHECK_SECONDS=${CHECK_SECONDS:-300}

# The test binary of a suite folder under tests/.
kl_binary() {
  local bin="$KL_ROOT/$KL_BUILD/tests/$1/test_$1"
  [ -x "$bin" ] || { echo "kill loop: $bin is not built (cmake --build $KL_BUILD --target test_$1)" >&2; exit 2; }
  echo "$bin"
}

# A fresh folder for one loop, removed at the end unless a check failed.
kl_folder() {
  KILL_LOOP_DIR=${KILL_LOOP_DIR:-$(mktemp -d "${TMPDIR:-/tmp}/pxq-kill-loop-$1-XXXXXX")}
  export KILL_LOOP_DIR
  # What the killed processes leave in their temporary folders stays inside the loop's folder.
  mkdir -p "$KILL_LOOP_DIR/tmp"
  export TMPDIR="$KILL_LOOP_DIR/tmp"
}

# A random pause between PAUSE_MIN_MS and PAUSE_MAX_MS, in seconds for sleep.
kl_pause() {
  local span=$((PAUSE_MAX_MS - PAUSE_MIN_MS + 1))
  local ms=$((PAUSE_MIN_MS + (RANDOM * 32768 + RANDOM) % span))
  printf '%d.%03d' $((ms / 1000)) $((ms % 1000))
}

# kl_loop <name> <binary> <filter of the half that is killed> <filter of the check>
# The environment of both halves is what the caller exported.
kl_loop() {
  local name=$1 bin=$2 run=$3 check=$4 round pid pause
  for round in $(seq 1 "$KILLS"); do
    "$bin" --gtest_filter="$run" --gtest_also_run_disabled_tests >"$KILL_LOOP_DIR/run-$round.out" 2>&1 &
    pid=$!
    pause=$(kl_pause)
    sleep "$pause"
    if ! kill -KILL "$pid" 2>/dev/null; then
      wait "$pid" || true
      echo "$name round $round: the process ended before it was killed:" >&2
      tail -40 "$KILL_LOOP_DIR/run-$round.out" >&2
      exit 1
    fi
    wait "$pid" 2>/dev/null || true
    if ! timeout "$CHECK_SECONDS" "$bin" --gtest_filter="$check" --gtest_also_run_disabled_tests \
        >"$KILL_LOOP_DIR/check-$round.out" 2>&1; then
      echo "$name round $round (killed after ${pause}s): the check failed; folders kept in $KILL_LOOP_DIR" >&2
      tail -60 "$KILL_LOOP_DIR/check-$round.out" >&2
      exit 1
    fi
    echo "$name round $round: killed after ${pause}s; $(grep -h '^kill loop check:' "$KILL_LOOP_DIR/check-$round.out" | head -1)"
  done
  echo "$name: $KILLS kills, every check passed"
  rm -rf "$KILL_LOOP_DIR"
}
