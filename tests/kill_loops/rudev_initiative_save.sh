#!/usr/bin/env bash
# Kills a server of rud-ev's initiative register (the rud-ev fixture's server on a store folder it
# keeps) while it saves new initiatives of two classification rows one after another, 20 times at
# random moments; after each kill a new process starts on the same store and checks: every acknowledged
# save is stored whole, no initiative is stored in part, every stored document has its whole change log
# (and no change log row names an initiative that is not stored), nothing is left pending.
# See common.sh for the settings.
source "$(dirname "$0")/common.sh"
bin=$(kl_binary rudev_initiative)
kl_folder rudev-initiative-save
export PXQ_TEST_SERVER_FOLDER="$KILL_LOOP_DIR/server"
export PXQ_KILL_LOOP_ACKS="$KILL_LOOP_DIR/acknowledged.txt"
kl_loop "rud-ev initiative save" "$bin" "InitiativeKillLoop.DISABLED_Saves" "InitiativeKillLoop.DISABLED_Check"
