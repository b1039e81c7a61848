#!/usr/bin/env bash
# The non-IT loop of rudev_nonito_import.sh with the server reaching its store through the store's
# wire front, as it would a standalone MongoDB server (no transactions): an import's unit is written in
# order, each write journaled, so after each kill the new process's start finishes or undoes the cut
# unit; the check is the same, and no journal may be left.
# See common.sh for the settings.
source "$(dirname "$0")/common.sh"
bin=$(kl_binary rudev_metric_upload)
kl_folder rudev-nonito-import-wire
export PXQ_TEST_SERVER_FOLDER="$KILL_LOOP_DIR/server"
export PXQ_KILL_LOOP_ACKS="$KILL_LOOP_DIR/acknowledged.txt"
export PXQ_TEST_STORE_WIRE=1
kl_loop "rud-ev non-IT import over the wire front" "$bin" "NonITOKillLoop.DISABLED_Imports" "NonITOKillLoop.DISABLED_Check"
