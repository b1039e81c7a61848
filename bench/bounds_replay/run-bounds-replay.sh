#!/usr/bin/env bash
# Bad input against a whole running server, on loopback, and the server's resident memory through it.
#
# Starts pxq-server in a scratch copy of webapp/ (its own free port and embedded store), logs in as the
# portal administrator and sends, in bounded loops (replay.py): workbooks of 400,000 rows of one number
# to rud-ev's metric and Non-ITO uploads (several at once), the usage grid's unreadable bodies ("{",
# "[]", wrong kinds, "$" keys, a 200,000-deep nesting) nine at once, and 200,000 nameless master waves
# and portfolios with the country's wave list after them. Prints each answer's size and first words and
# the server's resident size before, at its highest during the replay (sampled every 20 ms) and after.
# The goal: below 300 MiB at its highest.
#
# Settings (environment): BUILD (build), SERVER_BIN (a pxq-server to run in place of the build's),
# ROUNDS (3: how often each loop runs), KEEP (1: keep the scratch folder).
set -euo pipefail
cd "$(dirname "$0")/../.."
ROOT=$PWD
BUILD=${BUILD:-build}
if [ -z "${SERVER_BIN:-}" ]; then
  cmake --build "$BUILD" -j"${BUILD_JOBS:-3}" --target pxq-server >/dev/null
  SERVER_BIN=$ROOT/$BUILD/src/webapp/pxq-server
fi
WORK=$(mktemp -d /tmp/pxq-bounds-replay-XXXXXX)
SERVER_PID=""
cleanup() {
  local rc=$?
  if [ -n "$SERVER_PID" ]; then kill "$SERVER_PID" 2>/dev/null; wait "$SERVER_PID" 2>/dev/null || true; fi
  if [ "${KEEP:-0}" = 1 ]; then echo "scratch folder kept: $WORK"; else rm -rf "$WORK"; fi
  exit "$rc"
}
trap cleanup EXIT
PORT=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
cp -r "$ROOT/webapp" "$WORK/server"
sed -i -e "s/^port=.*/port=$PORT/" -e "s#^AppPath=.*#AppPath=$WORK/server/apps/main#" \
  "$WORK/server/apps/main/conf/app.conf"
(cd "$WORK/server" && exec "$SERVER_BIN" >"$WORK/server.out" 2>"$WORK/server.err") &
SERVER_PID=$!
for ((i = 0; i < 600; i++)); do
  curl -fs -o /dev/null "http://127.0.0.1:$PORT/status" && break
  sleep 0.2
done
for ((i = 0; i < 600; i++)); do
  test -s "$WORK/server/data/main-admin-password.txt" && break
  sleep 0.2
done
read -r ADMIN PASSWORD <"$WORK/server/data/main-admin-password.txt"
python3 "$ROOT/bench/bounds_replay/replay.py" --base "http://127.0.0.1:$PORT" --pid "$SERVER_PID" \
  --user "$ADMIN" --password "$PASSWORD" --work "$WORK" --rounds "${ROUNDS:-3}"
