#!/usr/bin/env bash
# Kills a server of rud-ev's non-IT import (the rud-ev fixture's server on a store folder it keeps)
# while it assembles and processes reviewed rows, a new programme and the previous one again each round,
# 20 times at random moments; after each kill a new process starts on the same store and checks: every
# acknowledged programme is stored whole (one initiative, its six go-live tasks, one tracker row), no
# programme is stored in part or twice, no task or tracker row is left without its initiative.
# See common.sh for the settings.
source "$(dirname "$0")/common.sh"
bin=$(kl_binary rudev_metric_upload)
kl_folder rudev-nonito-import
export PXQ_TEST_SERVER_FOLDER="$KILL_LOOP_DIR/server"
export PXQ_KILL_LOOP_ACKS="$KILL_LOOP_DIR/acknowledged.txt"
kl_loop "rud-ev non-IT import" "$bin" "NonITOKillLoop.DISABLED_Imports" "NonITOKillLoop.DISABLED_Check"
