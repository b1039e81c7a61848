#!/usr/bin/env bash
# Installs the load generator and the reference server (Debian packages wrk and nginx-light) when they
# are missing, builds the framework's HTTP benchmark and runs it. Extra settings go through the
# environment (see bench_wefta_http.cpp), e.g. WEFTA_BENCH_SECONDS=10 bench/wefta/run-http-bench.sh
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD=${BUILD:-build}
need=()
command -v wrk >/dev/null 2>&1 || need+=(wrk)
[ -x /usr/sbin/nginx ] || command -v nginx >/dev/null 2>&1 || need+=(nginx-light)
if [ ${#need[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq >/dev/null
  # The package must not start a system nginx: the benchmark runs its own on a free loopback port.
  printf '#!/bin/sh\nexit 101\n' | $SUDO tee /usr/sbin/policy-rc.d >/dev/null && $SUDO chmod +x /usr/sbin/policy-rc.d
  $SUDO apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
  $SUDO rm -f /usr/sbin/policy-rc.d
fi
cmake -S . -B "$BUILD" -G Ninja -DPXQ_BENCH=ON >/dev/null
cmake --build "$BUILD" --target bench_wefta_http
exec "$BUILD/bench/wefta/bench_wefta_http"
