#!/usr/bin/env bash
# The initiative-save loop of rudev_initiative_save.sh with the server reaching its store through the
# store's wire front, as it would a standalone MongoDB server (no transactions): a save's unit is
# written in order, each write journaled, so after each kill the new process's start finishes or undoes
# the cut unit before it finishes the change logs; the check is the same (every acknowledged save stored
# whole, none in part, every stored document with its whole change log, nothing pending, no journal).
# See common.sh for the settings.
source "$(dirname "$0")/common.sh"
bin=$(kl_binary rudev_initiative)
kl_folder rudev-initiative-save-wire
export PXQ_TEST_SERVER_FOLDER="$KILL_LOOP_DIR/server"
export PXQ_KILL_LOOP_ACKS="$KILL_LOOP_DIR/acknowledged.txt"
export PXQ_TEST_STORE_WIRE=1
kl_loop "rud-ev initiative save over the wire front" "$bin" "InitiativeKillLoop.DISABLED_Saves" "InitiativeKillLoop.DISABLED_Check"
