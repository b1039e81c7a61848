#!/usr/bin/env bash
# Kills the extract scheduler (the duv-ev extract suite's scheduler on a store folder it keeps) while it
# runs the portfolio extracts of a watched folder again and again, 20 times at random moments; after
# each kill a new process starts on the same folders and checks that its next look runs to its end (a
# lock the killed run left is named and removed, never "Sceduler Still Running"), the store opens and
# the run is recorded. See common.sh for the settings.
source "$(dirname "$0")/common.sh"
bin=$(kl_binary duvev_extract)
kl_folder extract-run
export PXQ_TEST_SERVER_FOLDER="$KILL_LOOP_DIR/server"
export PXQ_KILL_LOOP_WATCH="$KILL_LOOP_DIR/watch"
export PXQ_KILL_LOOP_ACKS="$KILL_LOOP_DIR/runs.txt"
kl_loop "extract run" "$bin" "SchedulerKillLoop.DISABLED_Runs" "SchedulerKillLoop.DISABLED_Check"
