#!/usr/bin/env bash
# Kills a server of rud-ev's metric upload (the rud-ev fixture's server on a store folder it keeps)
# while it uploads a workbook naming key metrics of two categories, processes reviewed upload rows of a
# metric of its own and publishes the staged values, round after round, 20 times at random moments; after
# each kill a new process starts on the same store and checks: every acknowledged upload is listed on both
# categories (none on one alone), every acknowledged processing is staged whole, no processing is staged
# in part, every published month and geography holds one row and every metric, FX, country and year one
# status row.
# See common.sh for the settings.
source "$(dirname "$0")/common.sh"
bin=$(kl_binary rudev_metric_upload)
kl_folder rudev-metric-publish
export PXQ_TEST_SERVER_FOLDER="$KILL_LOOP_DIR/server"
export PXQ_KILL_LOOP_ACKS="$KILL_LOOP_DIR/acknowledged.txt"
kl_loop "rud-ev metric processing and publish" "$bin" "MetricKillLoop.DISABLED_ProcessAndPublish" "MetricKillLoop.DISABLED_Check"
