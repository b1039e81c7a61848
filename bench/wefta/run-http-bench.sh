#!/usr/bin/env bash
# The whole server next to nginx on loopback, with the same wrk settings in one run.
#
# Starts pxq-server in a scratch copy of webapp/ (its own free port, its own embedded store, file and
# standard-output logging as shipped), logs in as the portal administrator, and stores each route's
# answer as a static file that nginx serves. Then, per route, runs wrk against the server (A) and nginx
# (B) as A B A B and prints requests/s, p50, p99, time-outs, errors and CPU time per request (user and
# system, from /proc: the server's process, nginx's master and workers) of each run, then per route the
# ratio of the mean rates, the ratio of the CPU times (nginx's over the server's: the measure that holds
# on a busy machine), the goal, and the route's floor (the CPU per request it cannot avoid, measured on
# the running server under the same load: see floor_parts) with the ratio that floor would give.
# Routes: /status, a logged-in JSON data route (/main/auth/getuserinfo), a logged-in route that reads
# the store (POST /main/access/getuser, through the session check), the portal's landing page
# (/main/dashboard/index, or the page it redirects to when the user has a single application), duv-ev's
# landing page (/duv-ev/dashboard/default), web-cb's (/web-cb/dashboard/default) and rud-ev's
# (/rud-ev/dashboard/default).
# Afterwards one more server run per route is counted with perf (or strace): system calls, fdatasync,
# fsync and write calls and context switches per request.
#
# Installs wrk and nginx-light when missing (never when CI is set: then it says so and stops). Finally
# runs the framework-only handler benchmark (bench_wefta_http) unless WEFTA_BENCH_HANDLER=0.
#
# Settings (environment): SECONDS_PER_RUN (10), CONNECTIONS (64), WRK_THREADS (2), SERVER_CPUS (0-3:
# the server and the nginx workers), WRK_CPUS (4-5), NGINX_WORKERS (the number of SERVER_CPUS),
# BUILD (build), BUILD_JOBS (3: the build's parallel jobs), SERVER_BIN (a pxq-server to measure in place of the build's), KEEP (1: keep the
# scratch folder and print where it is), PROFILE (a list of route names, e.g. "json store": each of
# these routes is recorded once more with `perf record` (call chains) on the server under the same wrk load, and
# the symbols that cost most are printed; PROFILE_TOP (25) of them, self time), ACCESS_LOG (on: both sides
# write one access line a request, as each ships, nginx's buffered as the server's is, 64 KiB flushed each
# second; off: neither does, the server with accessLog=false and nginx with access_log off), ROUTES (route
# names separated by spaces, e.g. "cbpage": only these are measured, /status always beside them for the
# floors; all by default).
set -euo pipefail
cd "$(dirname "$0")/../.."
ROOT=$PWD
BUILD=${BUILD:-build}
SECS=${SECONDS_PER_RUN:-10}
CONNS=${CONNECTIONS:-64}
WRK_THREADS=${WRK_THREADS:-2}
SERVER_CPUS=${SERVER_CPUS:-0-3}
WRK_CPUS=${WRK_CPUS:-4-5}
WANT_ROUTES=${ROUTES:-}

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
ACCESS_LOG=${ACCESS_LOG:-on}
case $ACCESS_LOG in
  on) NGINX_ACCESS_LOG="access_log $WORK/nginx/access.log combined buffer=64k flush=1s;" ;;
  off) NGINX_ACCESS_LOG="access_log off;"
    echo "accessLog=false" >>"$WORK/server/apps/main/conf/app.conf" ;;
  *) echo "ACCESS_LOG is on or off, not $ACCESS_LOG"; exit 1 ;;
esac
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
  "dvpage|/duv-ev/dashboard/default|GET|text/html"
  "cbpage|/web-cb/dashboard/default|GET|text/html"
  "rvpage|/rud-ev/dashboard/default|GET|text/html"
)
if [ -n "$WANT_ROUTES" ]; then
  kept=()
  for r in "${ROUTES[@]}"; do
    case " status $WANT_ROUTES " in *" ${r%%|*} "*) kept+=("$r") ;; esac
  done
  ROUTES=("${kept[@]}")
fi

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
  $NGINX_ACCESS_LOG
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

to_ms() {
  awk -v v="$1" 'BEGIN { n = v + 0; if (v ~ /us$/) n /= 1000; else if (v ~ /ms$/) n += 0;
                         else if (v ~ /m$/) n *= 60000; else if (v ~ /s$/) n *= 1000; printf "%.2f", n }'
}
# The CPU time (user and system, in clock ticks) spent so far by the processes of a list.
cpu_ticks() {
  local t=0 p f
  for p in "$@"; do
    f=$(cat "/proc/$p/stat" 2>/dev/null) || continue
    f=${f##*) }  # past the command's name, which may hold spaces
    read -r -a fs <<<"$f"
    t=$((t + fs[11] + fs[12]))
  done
  echo "$t"
}
CLK_TCK=$(getconf CLK_TCK)
# One wrk run; prints "rps p50_ms p99_ms timeouts errors requests cpu_us", cpu_us being the CPU time
# per request of the processes in $MEASURE (the server, or nginx's master and workers).
MEASURE=""
run_wrk() {  # url method [seconds]
  local url=$1 method=$2 secs=${3:-$SECS} out args=() t0 t1
  args=(-t"$WRK_THREADS" -c"$CONNS" -d"${secs}s" --latency --timeout 2s -H "Cookie: $COOKIE")
  [ "$method" = POST ] && args+=(-s "$WORK/post.lua")
  t0=$(cpu_ticks $MEASURE)
  out=$(taskset -c "$WRK_CPUS" wrk "${args[@]}" "$url" 2>&1)
  t1=$(cpu_ticks $MEASURE)
  local rps p50 p99 timeouts errors requests
  rps=$(awk '/Requests\/sec:/ { print $2 }' <<<"$out")
  p50=$(to_ms "$(awk '$1 == "50%" { print $2 }' <<<"$out")")
  p99=$(to_ms "$(awk '$1 == "99%" { print $2 }' <<<"$out")")
  timeouts=$(awk -F'timeout ' '/Socket errors/ { print $2 + 0 }' <<<"$out")
  errors=$(awk '/Non-2xx/ { print $NF }' <<<"$out")
  requests=$(awk '/requests in/ { print $1 }' <<<"$out")
  awk -v r="${rps:-0}" -v a="${p50:-0}" -v b="${p99:-0}" -v t="${timeouts:-0}" -v e="${errors:-0}" \
      -v q="${requests:-0}" -v d=$((t1 - t0)) -v hz="$CLK_TCK" \
      'BEGIN { printf "%s %s %s %s %s %s %.1f\n", r, a, b, t, e, q, (q > 0 ? d * 1e6 / hz / q : 0) }'
}

NGINX_PIDS="$NGINX_PID $(pgrep -P "$NGINX_PID" 2>/dev/null | tr '\n' ' ')"
echo "pxq-server vs nginx (static copies of the same answers): wrk -t$WRK_THREADS -c$CONNS -d${SECS}s, A B A B"
echo "server and nginx ($NGINX_WORKERS workers) on CPUs $SERVER_CPUS, wrk on CPUs $WRK_CPUS; access lines $ACCESS_LOG on both sides; load average $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-7s %-4s %12s %9s %9s %9s %9s %9s\n' route side "requests/s" "p50 ms" "p99 ms" timeouts non-2xx "CPU us"
SUMMARY=()
declare -A CPU_A CPU_B  # each route's mean CPU time per request, server and nginx
A_REQUESTS=0  # the requests the server answered in the measured runs (the warm-ups aside)
RSS_STEPS=()  # the server's RSS after each route's runs: "route:requests so far:kB"
for r in "${ROUTES[@]}"; do
  IFS='|' read -r name path method ctype <<<"$r"
  MEASURE=$SERVER_PID run_wrk "$BASE$path" "$method" 2 >/dev/null  # warm both sides
  MEASURE=$NGINX_PIDS run_wrk "$NBASE/$name" "$method" 2 >/dev/null
  a_sum=0 b_sum=0 a_cpu=0 b_cpu=0
  for round in 1 2; do
    read -r rps p50 p99 to er requests cpu < <(MEASURE=$SERVER_PID run_wrk "$BASE$path" "$method")
    A_REQUESTS=$((A_REQUESTS + requests))
    printf '%-7s %-4s %12.0f %9s %9s %9s %9s %9s\n' "$name" A "$rps" "$p50" "$p99" "$to" "$er" "$cpu"
    a_sum=$(awk -v a="$a_sum" -v b="$rps" 'BEGIN { print a + b }')
    a_cpu=$(awk -v a="$a_cpu" -v b="$cpu" 'BEGIN { print a + b }')
    read -r rps p50 p99 to er _ cpu < <(MEASURE=$NGINX_PIDS run_wrk "$NBASE/$name" "$method")
    printf '%-7s %-4s %12.0f %9s %9s %9s %9s %9s\n' "$name" B "$rps" "$p50" "$p99" "$to" "$er" "$cpu"
    b_sum=$(awk -v a="$b_sum" -v b="$rps" 'BEGIN { print a + b }')
    b_cpu=$(awk -v a="$b_cpu" -v b="$cpu" 'BEGIN { print a + b }')
  done
  CPU_A[$name]=$(awk -v a="$a_cpu" 'BEGIN { print a / 2 }')
  CPU_B[$name]=$(awk -v a="$b_cpu" 'BEGIN { print a / 2 }')
  SUMMARY+=("$name|$path|$a_sum|$b_sum")
  read -r t _ _ < <(rss_of "$SERVER_PID")
  RSS_STEPS+=("$name:$A_REQUESTS:$t")
done
read -r RSS_BUSY _ _ < <(rss_of "$SERVER_PID")  # at once after the load

# What a route must do beyond the request floor, measured on the running server under the same load:
# the share of its CPU time spent in the functions named (their own time and their callees', from a
# `perf record` with call chains) times its CPU time per request. The landing page of web-cb must
# render its bytes (wefta::RenderTemplate) and store the page view's row (its share of the group
# commits of appshared::WriteBehindQueue::Run); the store route must write its answer
# (toolkit::JsonMarshal) and, unless the answer is kept while the store is unchanged, find the users
# (docstore::Store::Find). Without perf the floors are "-".
share_of() {  # perf data, symbol pattern: the inclusive percentage of the samples
  { perf report -q -i "$1" --no-inline --children --sort symbol --stdio -g none 2>/dev/null || true; } |
    awk -v pat="$2" '$0 ~ pat { gsub(/%/, "", $1); if ($1 + 0 > best) best = $1 + 0 } END { print best + 0 }'
}
floor_parts() {
  FLOOR_FIND_US=""
  perf record -o /dev/null -p "$SERVER_PID" -- true >/dev/null 2>&1 || {
    FLOOR_NOTE+=("(floors: perf record cannot attach to the server here; none measured)")
    return
  }
  local name path method ctype cpu share r us
  for r in "${ROUTES[@]}"; do
    IFS='|' read -r name path method ctype <<<"$r"
    case $name in store | cbpage | rvpage | page | dvpage) ;; *) continue ;; esac
    perf record -q --call-graph dwarf,16384 -F 199 -o "$WORK/floor.$name" -p "$SERVER_PID" -- sleep 4 \
      >/dev/null 2>&1 &
    local perf_pid=$!
    read -r _ _ _ _ _ _ cpu < <(MEASURE=$SERVER_PID run_wrk "$BASE$path" "$method" 3)
    wait "$perf_pid" || true
    if [ "$name" = page ] || [ "$name" = dvpage ]; then
      # A logged-in page must check its session (the access control's check, kept while the sessions
      # are unchanged) and render its bytes.
      local check us
      share=$(share_of "$WORK/floor.$name" 'wefta::RenderTemplate')
      check=$(share_of "$WORK/floor.$name" 'IsSessionIDActive')
      us=$(awk -v c="$cpu" -v s="$share" -v w="$check" 'BEGIN { printf "%.1f", c * (s + w) / 100 }')
      FLOOR_PAGE_US[$name]=$us
      FLOOR_NOTE+=("($name floor: /status + the render, $share%, and the session check, $check%, of $cpu us = $us us, + nginx's cost of the bytes beyond its /status)")
    elif [ "$name" = cbpage ] || [ "$name" = rvpage ]; then
      # web-cb's and rud-ev's pages write a page view's audit row (behind the answer) besides the render.
      local row us
      share=$(share_of "$WORK/floor.$name" 'wefta::RenderTemplate')
      row=$(share_of "$WORK/floor.$name" 'appshared::WriteBehindQueue::Run')
      us=$(awk -v c="$cpu" -v s="$share" -v w="$row" 'BEGIN { printf "%.1f", c * (s + w) / 100 }')
      FLOOR_PAGE_US[$name]=$us
      FLOOR_NOTE+=("($name floor: /status + the render, $share%, and the page view's row written behind, $row%, of $cpu us = $us us, + nginx's cost of the bytes beyond its /status)")
    else
      local find marshal
      find=$(share_of "$WORK/floor.$name" 'docstore::Store::Find')
      marshal=$(share_of "$WORK/floor.$name" 'toolkit::JsonMarshal')
      FLOOR_FIND_US=$(awk -v c="$cpu" -v f="$find" -v m="$marshal" 'BEGIN { printf "%.1f", c * (f + m) / 100 }')
      FLOOR_NOTE+=("(store floor: /status + the find, $find%, and the answer's JSON, $marshal%, of $cpu us = $FLOOR_FIND_US us)")
    fi
  done
}

# Each route's floor: the CPU time per request it cannot avoid, as nginx's CPU per request over it
# (the best ratio the route can reach). The request floor is the server's own /status; a route adds
# what it must do beyond that (floor_parts below), and the bytes of a larger answer cost what they cost
# nginx beyond its /status.
FLOOR_NOTE=()
declare -A FLOOR_PAGE_US  # the landing pages: what each adds to the request floor
floor_us() {  # name: the floor in us per request, or "-" when the route has none beyond the request's
  local name=$1 extra
  case $name in
    status) echo "${CPU_A[status]}"; return ;;
    store) extra=${FLOOR_FIND_US:-} ;;
    page | dvpage | cbpage | rvpage) extra=${FLOOR_PAGE_US[$name]:-} ;;
    *) echo "-"; return ;;
  esac
  [ -n "$extra" ] || { echo "-"; return; }
  awk -v s="${CPU_A[status]}" -v e="$extra" -v nb="${CPU_B[$name]}" -v ns="${CPU_B[status]}" \
    'BEGIN { d = nb - ns; if (d < 0) d = 0; printf "%.1f", s + e + d }'
}
floor_parts
echo
printf '%-7s %-26s %9s %9s %6s %10s %10s %6s %6s %9s %6s\n' route path "server/s" "nginx/s" ratio \
  "server us" "nginx us" "CPU" goal "floor us" floor
for s in "${SUMMARY[@]}"; do
  IFS='|' read -r name path a_sum b_sum <<<"$s"
  goal=0.50
  [ "$name" = status ] && goal=0.90
  f=$(floor_us "$name")
  awk -v n="$name" -v p="$path" -v a="$a_sum" -v b="$b_sum" -v ca="${CPU_A[$name]}" -v cb="${CPU_B[$name]}" \
      -v g="$goal" -v f="$f" 'BEGIN {
    fr = (f == "-" || f + 0 == 0) ? "-" : sprintf("%.2f", cb / f)
    printf "%-7s %-26s %9.0f %9.0f %6.2f %10.1f %10.1f %6.2f %6s %9s %6s\n", n, p, a / 2, b / 2, (b > 0 ? a / b : 0),
           ca, cb, (ca > 0 ? cb / ca : 0), g, f, fr }'
done
echo "(ratio: requests/s server / nginx; CPU: nginx's CPU time per request / the server's, the measure on a"
echo " busy machine; floor: nginx's CPU per request / the route's floor, the best CPU ratio it can reach)"
for n in "${FLOOR_NOTE[@]}"; do echo "$n"; done
echo "(the pages' p99 goal at $CONNS connections: under 20 ms; the A rows above give the server's)"

# Resident memory: the server at its start and after every request above, against nginx's processes;
# at once after the routes' runs (above) and here, after the floors' runs and a second quiet (the
# server gives the allocator's freed pages back when it goes quiet after work).
sleep 1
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
STEPS=""
for st in "${RSS_STEPS[@]}"; do
  IFS=: read -r n q t <<<"$st"
  STEPS+=$(awk -v n="$n" -v q="$q" -v t="$t" 'BEGIN { printf " %s %dk %.1f;", n, q / 1000, t / 1024 }')
done
awk -v b="$RSS_BUSY" -v r1="$RSS1" 'BEGIN { printf "server RSS at once after the runs of the routes %.1f MB, after the runs of the floors and a second quiet %.1f MB\n", b / 1024, r1 / 1024 }'
echo "server RSS (MB) after each route's runs, requests so far:$STEPS"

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
    read -r _ _ _ _ _ requests _ < <(run_wrk "$BASE$path" "$method" "$COUNT_SECS")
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
    read -r _ _ _ _ _ requests _ < <(run_wrk "$BASE$path" "$method" "$COUNT_SECS")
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
        perf record -q --call-graph dwarf,16384 -F 499 -o "$WORK/perf.data.$name" -p "$SERVER_PID" -- sleep $((COUNT_SECS + 1)) \
          >/dev/null 2>&1 &
        PERF_PID=$!
        run_wrk "$BASE$path" "$method" "$COUNT_SECS" >/dev/null
        wait "$PERF_PID" || true
        perf report -q -i "$WORK/perf.data.$name" --no-inline --no-children --sort symbol --stdio -g none 2>/dev/null |
          grep -v '^$' | sed -e 's/  *- *- *$//' | head -n "${PROFILE_TOP:-25}" || true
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
