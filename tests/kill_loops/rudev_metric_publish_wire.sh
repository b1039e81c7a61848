#!/usr/bin/env bash
# The metric loop of rudev_metric_publish.sh with the server reaching its store through the store's
# wire front, as it would a standalone MongoDB server (no transactions): the upload history's, the
# processing's, the roll-ups', the mirror's and the publish's units are written in order, each write
# journaled, so after each kill the new process's start finishes or undoes the cut unit before it makes
# the owed roll-ups; the check is the same, and no journal may be left.
# See common.sh for the settings.
# A round over the wire front takes longer: the kills reach into the publish too.
PAUSE_MAX_MS=${PAUSE_MAX_MS:-8000}
source "$(dirname "$0")/common.sh"
bin=$(kl_binary rudev_metric_upload)
kl_folder rudev-metric-publish-wire
export PXQ_TEST_SERVER_FOLDER="$KILL_LOOP_DIR/server"
export PXQ_KILL_LOOP_ACKS="$KILL_LOOP_DIR/acknowledged.txt"
export PXQ_TEST_STORE_WIRE=1
kl_loop "rud-ev metric processing and publish over the wire front" "$bin" "MetricKillLoop.DISABLED_ProcessAndPublish" "MetricKillLoop.DISABLED_Check"
