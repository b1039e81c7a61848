#!/usr/bin/env bash
# The whole server next to nginx on loopback, with the same wrk settings in one run.
#
# Starts pxq-server in a scratch copy of webapp/ (its own free port, its own embedded store, file and
# standard-output logging as shipped), logs in as the portal administrator, and stores each route's
# answer as a static file that nginx serves. Then, per route, runs wrk against the server (A) and nginx
# (B) as A B A B and prints requests/s, p50, p99, time-outs and errors of each run and the ratio of
# the means. Routes: /status, a logged-in JSON data route (/main/auth/getuserinfo), a logged-in route
# that reads the store (POST /main/access/getuser, through the session check) and the landing page
# (/main/dashboard/index, or the page it redirects to when the user has a single application) and web-cb's
# landing page (/web-cb/dashboard/default). Afterwards one more server run per route is counted with perf
# (or strace): system calls, fdatasync, fsync and write calls and context switches per request.
#
# Installs wrk and nginx-light when missing (never when CI is set: then it says so and stops). Finally
# runs the framework-only handler benchmark (bench_wefta_http) unless WEFTA_BENCH_HANDLER=0.
#
# Settings (environment): SECONDS_PER_RUN (10), CONNECTIONS (64), WRK_THREADS (2), SERVER_CPUS (0-3:
# the server and the nginx workers), WRK_CPUS (4-5), NGINX_WORKERS (the number of SERVER_CPUS),
# BUILD (build), BUILD_JOBS (3: the build's parallel jobs), SERVER_BIN (a pxq-server to measure in place of the build's), KEEP (1: keep the
# scratch folder and print where it is), PROFILE (a list of route names, e.g. "json store": each of
# these routes is recorded once more with `perf record -g` on the server under the same wrk load, and
# the symbols that cost most are printed; PROFILE_TOP (25) of them, self time).
set -euo pipefail
cd "$(dirname "$0")/../.."
ROOT=$PWD
BUILD=${BUILD:-build}
SECS=${SECONDS_PER_RUN:-10}
CONNS=${CONNECTIONS:-64}
WRK_THREADS=${WRK_THREADS:-2}
SERVER_CPUS=${SERVER_CPUS:-0-3}
WRK_CPUS=${WRK_CPUS:-4-5}

cpu_count() {  # the number of CPUs of a list such as "0-3,6"
  local n=0 part a b
  IFS=, read -ra parts <<<"$1"
  for part in "${parts[@]}"; do
    if [[ $part == *-* ]]; then a=${part%-*}; b=${part#*-}; n=$((n + b - a + 1)); else n=$((n + 1)); fi
  done
  echo "$n"
}
NGINX_WORKERS=${NGINX_WORKERS:-$(cpu_count "$SERVER_CPUS")}

need=()
command -v wrk >/dev/null 2>&1 || need+=(wrk)
[ -x /usr/sbin/nginx ] || command -v nginx >/dev/null 2>&1 || need+=(nginx-light)
command -v curl >/dev/null 2>&1 || need+=(curl)
if [ ${#need[@]} -gt 0 ]; then
  if [ -n "${CI:-}" ]; then
    echo "run-http-bench: ${need[*]} missing; not installed under CI; skipped"
    exit 0
  fi
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq >/dev/null
  # The package must not start a system nginx: the benchmark runs its own on a free loopback port.
  printf '#!/bin/sh\nexit 101\n' | $SUDO tee /usr/sbin/policy-rc.d >/dev/null && $SUDO chmod +x /usr/sbin/policy-rc.d
  $SUDO apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
  $SUDO rm -f /usr/sbin/policy-rc.d
fi
NGINX=$(command -v nginx || echo /usr/sbin/nginx)

if [ -z "${SERVER_BIN:-}" ]; then
  cmake -S . -B "$BUILD" -G Ninja -DPXQ_BENCH=ON >/dev/null
  cmake --build "$BUILD" -j"${BUILD_JOBS:-3}" --target pxq-server bench_wefta_http >/dev/null
  SERVER_BIN=$ROOT/$BUILD/src/webapp/pxq-server
fi

WORK=$(mktemp -d /tmp/pxq-http-bench-XXXXXX)
chmod 755 "$WORK"  # nginx's workers read the static copies as another user
SERVER_PID=""
NGINX_PID=""
cleanup() {
  local rc=$?
  if [ -n "$SERVER_PID" ]; then kill "$SERVER_PID" 2>/dev/null; wait "$SERVER_PID" 2>/dev/null || true; fi
  if [ -n "$NGINX_PID" ]; then kill "$NGINX_PID" 2>/dev/null; wait "$NGINX_PID" 2>/dev/null || true; fi
  if [ "${KEEP:-0}" = 1 ]; then echo "scratch folder kept: $WORK"; else rm -rf "$WORK"; fi
  exit "$rc"
}
trap cleanup EXIT

free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])' 2>/dev/null ||
    echo $((20000 + RANDOM % 20000))
}

# The server in a copy of webapp/ on a port of its own.
cp -r "$ROOT/webapp" "$WORK/server"
PORT=$(free_port)
sed -i -e "s/^port=.*/port=$PORT/" -e "s#^AppPath=.*#AppPath=$WORK/server/apps/main#" \
  "$WORK/server/apps/main/conf/app.conf"
(cd "$WORK/server" && exec taskset -c "$SERVER_CPUS" "$SERVER_BIN" >"$WORK/server.out" 2>"$WORK/server.err") &
SERVER_PID=$!
BASE=http://127.0.0.1:$PORT
wait_for() {  # what, then a command that succeeds once it is there; gives up after 120 s
  local what=$1 i
  shift
  for ((i = 0; i < 600; i++)); do
    "$@" && return 0
    sleep 0.2
  done
  echo "run-http-bench: $what did not come up"
  exit 1
}
wait_for pxq-server curl -fs -o /dev/null "$BASE/status"
# The resident memory of a process from /proc: "total anon file" in kB (anonymous: heap, stacks and
# the rest that grows; file: the mapped code and data of the binary and its libraries).
rss_of() {
  awk '$1 == "VmRSS:" { t = $2 } $1 == "RssAnon:" { a = $2 } $1 == "RssFile:" { f = $2 } $1 == "RssShmem:" { f += $2 }
       END { print t + 0, a + 0, f + 0 }' "/proc/$1/status" 2>/dev/null || echo "0 0 0"
}
read -r RSS0 ANON0 FILE0 < <(rss_of "$SERVER_PID")  # after the one /status that tells it is up
wait_for "the administrator password" test -s "$WORK/server/data/main-admin-password.txt"
read -r ADMIN PASSWORD <"$WORK/server/data/main-admin-password.txt"
JAR=$WORK/cookies
LOGIN=$(curl -fs -c "$JAR" -b "$JAR" -H 'Content-Type: application/json' \
  --data "{\"Username\":\"$ADMIN\",\"Password\":\"$PASSWORD\"}" "$BASE/main/auth/dologin")
case $LOGIN in *'"Status":"OK"'*) ;; *) echo "login failed: $LOGIN"; exit 1 ;; esac
COOKIE=$(awk '{ sub(/^#HttpOnly_/, "") } !/^#/ && NF >= 7 { printf "%s%s=%s", sep, $6, $7; sep="; " }' "$JAR")
cat >"$WORK/post.lua" <<'EOF'
wrk.method = "POST"
wrk.body = "{}"
wrk.headers["Content-Type"] = "application/json"
EOF

# The landing page: /main/dashboard/index, or the page it sends a user of a single application to.
LANDING=/main/dashboard/index
NEXT=$(curl -s -o /dev/null -b "$JAR" -w '%{redirect_url}' "$BASE$LANDING")
[ -n "$NEXT" ] && LANDING=/${NEXT#http*://*/}

# name | path | method | content type of the static copy
ROUTES=(
  "status|/status|GET|text/html"
  "json|/main/auth/getuserinfo|GET|application/json"
  "store|/main/access/getuser|POST|application/json"
  "page|$LANDING|GET|text/html"
  "cbpage|/web-cb/dashboard/default|GET|text/html"
)

# nginx serves each route's answer, fetched once from the server, as a file of the same bytes.
mkdir -p "$WORK/nginx/www"
chmod 755 "$WORK/nginx" "$WORK/nginx/www"
LOCATIONS=""
for r in "${ROUTES[@]}"; do
  IFS='|' read -r name path method ctype <<<"$r"
  if [ "$method" = POST ]; then
    curl -fs -b "$JAR" -H 'Content-Type: application/json' --data '{}' -o "$WORK/nginx/www/$name" "$BASE$path"
  else
    curl -fs -b "$JAR" -o "$WORK/nginx/www/$name" "$BASE$path"
  fi
  [ -s "$WORK/nginx/www/$name" ] || { echo "route $path gave an empty answer"; exit 1; }
  LOCATIONS+="    location = /$name { default_type $ctype; alias $WORK/nginx/www/$name; }
"
done
NPORT=$(free_port)
cat >"$WORK/nginx/nginx.conf" <<EOF
worker_processes $NGINX_WORKERS;
daemon off;
pid $WORK/nginx/nginx.pid;
error_log $WORK/nginx/error.log warn;
events { worker_connections 4096; }
http {
  access_log off;
  keepalive_requests 1000000;
  client_body_temp_path $WORK/nginx/body;
  proxy_temp_path $WORK/nginx/proxy;
  fastcgi_temp_path $WORK/nginx/fastcgi;
  uwsgi_temp_path $WORK/nginx/uwsgi;
  scgi_temp_path $WORK/nginx/scgi;
  server {
    listen 127.0.0.1:$NPORT;
$LOCATIONS    error_page 405 =200 \$uri;
  }
}
EOF
taskset -c "$SERVER_CPUS" "$NGINX" -p "$WORK/nginx/" -e "$WORK/nginx/error.log" -c "$WORK/nginx/nginx.conf" \
  >/dev/null 2>&1 &
NGINX_PID=$!
NBASE=http://127.0.0.1:$NPORT
wait_for nginx curl -fs -o /dev/null "$NBASE/status"

# One wrk run; prints "rps p50_ms p99_ms timeouts errors requests".
to_ms() {
  awk -v v="$1" 'BEGIN { n = v + 0; if (v ~ /us$/) n /= 1000; else if (v ~ /ms$/) n += 0;
                         else if (v ~ /m$/) n *= 60000; else if (v ~ /s$/) n *= 1000; printf "%.2f", n }'
}
run_wrk() {  # url method [seconds]
  local url=$1 method=$2 secs=${3:-$SECS} out args=()
  args=(-t"$WRK_THREADS" -c"$CONNS" -d"${secs}s" --latency --timeout 2s -H "Cookie: $COOKIE")
  [ "$method" = POST ] && args+=(-s "$WORK/post.lua")
  out=$(taskset -c "$WRK_CPUS" wrk "${args[@]}" "$url" 2>&1)
  local rps p50 p99 timeouts errors requests
  rps=$(awk '/Requests\/sec:/ { print $2 }' <<<"$out")
  p50=$(to_ms "$(awk '$1 == "50%" { print $2 }' <<<"$out")")
  p99=$(to_ms "$(awk '$1 == "99%" { print $2 }' <<<"$out")")
  timeouts=$(awk -F'timeout ' '/Socket errors/ { print $2 + 0 }' <<<"$out")
  errors=$(awk '/Non-2xx/ { print $NF }' <<<"$out")
  requests=$(awk '/requests in/ { print $1 }' <<<"$out")
  echo "${rps:-0} ${p50:-0} ${p99:-0} ${timeouts:-0} ${errors:-0} ${requests:-0}"
}

echo "pxq-server vs nginx (static copies of the same answers): wrk -t$WRK_THREADS -c$CONNS -d${SECS}s, A B A B"
echo "server and nginx ($NGINX_WORKERS workers) on CPUs $SERVER_CPUS, wrk on CPUs $WRK_CPUS"
printf '%-7s %-4s %12s %9s %9s %9s %9s\n' route side "requests/s" "p50 ms" "p99 ms" timeouts non-2xx
SUMMARY=()
A_REQUESTS=0  # the requests the server answered in the measured runs (the warm-ups aside)
for r in "${ROUTES[@]}"; do
  IFS='|' read -r name path method ctype <<<"$r"
  run_wrk "$BASE$path" "$method" 2 >/dev/null  # warm both sides
  run_wrk "$NBASE/$name" "$method" 2 >/dev/null
  a_sum=0
  b_sum=0
  for round in 1 2; do
    read -r rps p50 p99 to er requests < <(run_wrk "$BASE$path" "$method")
    A_REQUESTS=$((A_REQUESTS + requests))
    printf '%-7s %-4s %12.0f %9s %9s %9s %9s\n' "$name" A "$rps" "$p50" "$p99" "$to" "$er"
    a_sum=$(awk -v a="$a_sum" -v b="$rps" 'BEGIN { print a + b }')
    read -r rps p50 p99 to er _ < <(run_wrk "$NBASE/$name" "$method")
    printf '%-7s %-4s %12.0f %9s %9s %9s %9s\n' "$name" B "$rps" "$p50" "$p99" "$to" "$er"
    b_sum=$(awk -v a="$b_sum" -v b="$rps" 'BEGIN { print a + b }')
  done
  # The landing page's floor: half of nginx's rate for the same bytes.
  floor="-"
  [ "$name" = page ] || [ "$name" = cbpage ] && floor=0.50
  SUMMARY+=("$(awk -v n="$name" -v p="$path" -v a="$a_sum" -v b="$b_sum" -v f="$floor" \
    'BEGIN { printf "%-7s %-26s %10.0f %10.0f %7.2f %7s", n, p, a / 2, b / 2, (b > 0 ? a / b : 0), f }')")
done
echo
printf '%-7s %-26s %10s %10s %7s %7s\n' route path "server/s" "nginx/s" ratio floor
for s in "${SUMMARY[@]}"; do echo "$s"; done
echo "(the pages' p99 goal at $CONNS connections: under 20 ms; the A rows above give the server's)"

# Resident memory: the server at its start and after every request above, against nginx's processes.
read -r RSS1 ANON1 FILE1 < <(rss_of "$SERVER_PID")
NGINX_RSS=0
for p in $NGINX_PID $(pgrep -P "$NGINX_PID" 2>/dev/null); do
  read -r t _ _ < <(rss_of "$p")
  NGINX_RSS=$((NGINX_RSS + t))
done
echo
awk -v r0="$RSS0" -v a0="$ANON0" -v f0="$FILE0" -v r1="$RSS1" -v a1="$ANON1" -v f1="$FILE1" -v n="$NGINX_RSS" \
    -v q="$A_REQUESTS" 'BEGIN {
  printf "server RSS: at start %.1f MB (anonymous %.1f, mapped files %.1f); after %d requests %.1f MB (anonymous %.1f, mapped files %.1f)\n",
         r0 / 1024, a0 / 1024, f0 / 1024, q, r1 / 1024, a1 / 1024, f1 / 1024
  printf "nginx RSS (master and workers) %.1f MB; server/nginx %.2f (goal <= 1.50; floor: the server at start / nginx %.2f)\n",
         n / 1024, (n > 0 ? r1 / n : 0), (n > 0 ? r0 / n : 0) }'

# System calls and context switches per request of the server, one more run per route.
echo
COUNT_SECS=${COUNT_SECONDS:-5}
if perf stat -e 'syscalls:sys_enter_fdatasync' -p "$SERVER_PID" -- true >/dev/null 2>&1; then
  echo "per request (perf stat on the server, ${COUNT_SECS}s run per route):"
  printf '%-7s %10s %10s %10s %10s %10s\n' route syscalls fdatasync fsync write ctx-sw
  for r in "${ROUTES[@]}"; do
    IFS='|' read -r name path method ctype <<<"$r"
    perf stat -x, -o "$WORK/perf.$name" -e raw_syscalls:sys_enter,syscalls:sys_enter_fdatasync \
      -e syscalls:sys_enter_fsync,syscalls:sys_enter_write,syscalls:sys_enter_writev,context-switches \
      -p "$SERVER_PID" -- sleep $((COUNT_SECS + 1)) &
    PERF_PID=$!
    read -r _ _ _ _ _ requests < <(run_wrk "$BASE$path" "$method" "$COUNT_SECS")
    wait "$PERF_PID" || true
    awk -F, -v n="$name" -v q="$requests" '
      $3 ~ /raw_syscalls:sys_enter/ { all = $1 } $3 ~ /fdatasync/ { fd = $1 } $3 ~ /sys_enter_fsync/ { fs = $1 }
      $3 ~ /sys_enter_write$/ || $3 ~ /sys_enter_writev/ { w += $1 } $3 ~ /context-switches/ { cs = $1 }
      END { if (q == 0) q = 1;
            printf "%-7s %10.3f %10.3f %10.3f %10.3f %10.3f\n", n, all / q, fd / q, fs / q, w / q, cs / q }' \
      "$WORK/perf.$name"
  done
elif command -v strace >/dev/null 2>&1; then
  echo "per request (strace -c -f on the server, ${COUNT_SECS}s run per route; the server runs slower under it):"
  printf '%-7s %10s %10s %10s %10s\n' route syscalls fdatasync fsync write
  for r in "${ROUTES[@]}"; do
    IFS='|' read -r name path method ctype <<<"$r"
    strace -c -f -o "$WORK/strace.$name" -p "$SERVER_PID" 2>/dev/null &
    STRACE_PID=$!
    sleep 1
    read -r _ _ _ _ _ requests < <(run_wrk "$BASE$path" "$method" "$COUNT_SECS")
    kill -INT "$STRACE_PID"
    wait "$STRACE_PID" || true
    awk -v n="$name" -v q="$requests" '
      $NF == "fdatasync" { fd = $4 } $NF == "fsync" { fs = $4 } $NF == "write" || $NF == "writev" { w += $4 }
      $NF == "total" { all = $4 }
      END { if (q == 0) q = 1; printf "%-7s %10.3f %10.3f %10.3f %10.3f\n", n, all / q, fd / q, fs / q, w / q }' \
      "$WORK/strace.$name"
  done
fi
if [ -n "${PROFILE:-}" ]; then
  if perf record -o /dev/null -p "$SERVER_PID" -- true >/dev/null 2>&1; then
    for want in $PROFILE; do
      for r in "${ROUTES[@]}"; do
        IFS='|' read -r name path method ctype <<<"$r"
        [ "$name" = "$want" ] || continue
        echo
        echo "profile of $name ($path), ${COUNT_SECS}s under wrk, self time:"
        perf record -q -g -F 999 -o "$WORK/perf.data.$name" -p "$SERVER_PID" -- sleep $((COUNT_SECS + 1)) \
          >/dev/null 2>&1 &
        PERF_PID=$!
        run_wrk "$BASE$path" "$method" "$COUNT_SECS" >/dev/null
        wait "$PERF_PID" || true
        perf report -q -i "$WORK/perf.data.$name" --no-children --sort symbol --stdio -g none 2>/dev/null |
          grep -v '^$' | head -n "${PROFILE_TOP:-25}"
      done
    done
  else
    echo "PROFILE: perf record cannot attach to the server here; skipped"
  fi
fi
echo "server log written: $(du -sh "$WORK/server.out" | cut -f1) on standard output," \
  "$(cat "$WORK"/server/PXQ_*.log 2>/dev/null | wc -c) bytes in log files"

if [ "${WEFTA_BENCH_HANDLER:-1}" != 0 ] && [ -x "$ROOT/$BUILD/bench/wefta/bench_wefta_http" ]; then
  echo
  "$ROOT/$BUILD/bench/wefta/bench_wefta_http"
fi
