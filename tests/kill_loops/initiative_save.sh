#!/usr/bin/env bash
# Kills a server of the initiative register (the duv-ev suite's server on a store folder it keeps)
# while it saves new initiatives one after another, 20 times at random moments; after each kill a new
# process starts on the same store and checks: every acknowledged save has both its records and its
# whole field audit, no stored record lacks its field audit, nothing is left pending, the store opens.
# See common.sh for the settings.
source "$(dirname "$0")/common.sh"
bin=$(kl_binary duvev_initiative)
kl_folder initiative-save
export PXQ_TEST_SERVER_FOLDER="$KILL_LOOP_DIR/server"
export PXQ_KILL_LOOP_ACKS="$KILL_LOOP_DIR/acknowledged.txt"
kl_loop "initiative save" "$bin" "InitiativeSave.DISABLED_KillLoopSaves" "InitiativeSave.DISABLED_KillLoopCheck"
