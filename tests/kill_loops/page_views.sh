#!/usr/bin/env bash
# Kills a process that queues page-view rows on the write-behind queue and saves a user's change now and
# then, 20 times at random moments; after each kill a new process opens the same store and checks: the
# store opens, every acknowledged change is stored, and every row that a returned flush covered is
# stored (what a kill may lose is the rows queued since the last commit). See common.sh for the settings.
source "$(dirname "$0")/common.sh"
bin=$(kl_binary apps_shared)
kl_folder page-views
export PXQ_TEST_SERVER_FOLDER="$KILL_LOOP_DIR/store"
export PXQ_KILL_LOOP_ACKS="$KILL_LOOP_DIR/acknowledged.txt"
kl_loop "page views" "$bin" "WriteBehindKillLoop.DISABLED_KillLoopViews" "WriteBehindKillLoop.DISABLED_KillLoopCheck"
