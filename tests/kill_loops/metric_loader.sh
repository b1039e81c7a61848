#!/usr/bin/env bash
# Kills web-cb's metric-file loader (the console-tool suite's loader, on an embedded store and data path
# it keeps) while it takes metric files from its source folder, loads them into the pool and merges the
# pool into the staged values, again and again, 20 times at random moments; after each kill a new
# process starts on the same folders and checks: the staged values hold only rows of files loaded whole,
# and its next run leaves nothing in the source and processing folders, loads every file whole (or
# fails it) and empties the pool. See common.sh for the settings.
source "$(dirname "$0")/common.sh"
bin=$(kl_binary consoleapp)
kl_folder metric-loader
export PXQ_KILL_LOOP_LOADER="$KILL_LOOP_DIR/loader"
kl_loop "metric loader" "$bin" "LoaderKillLoop.DISABLED_Runs" "LoaderKillLoop.DISABLED_Check"
