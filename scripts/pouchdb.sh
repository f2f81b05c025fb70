#!/usr/bin/env bash
# A CouchDB protocol peer (pouchdb-server from tools/pouchdb) for the store tests.
#   scripts/pouchdb.sh start [--dir DIR] [--port PORT]
#       Starts the server in the background on 127.0.0.1 (a free port unless
#       --port is given), in memory unless --dir names a folder to keep the
#       databases in (LevelDB; the same folder and port can be started again
#       after a stop). Prints "PID URL" once GET / answers; exits non-zero with
#       a message on stderr otherwise.
#       --secure gives the server an admin account (name from
#       CHABAKA_COUCHDB_ADMIN_USER, default "admin"; password from
#       CHABAKA_COUCHDB_ADMIN_PASSWORD, which must be set): without it the peer
#       is in "admin party" mode, where every client is a server admin.
#   scripts/pouchdb.sh stop PID
#
# The first start runs `npm ci --ignore-scripts` in tools/pouchdb: no install
# script of a downloaded package runs. None is needed: LevelDB (--dir) comes
# from leveldown's bundled prebuilds, which node-gyp-build picks at run time
# (checked with npm 11, whose install-scripts policy only warns). Only
# pouchdb-server's --sqlite option would need sqlite3's install script.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
pkg="$root/tools/pouchdb"
server="$pkg/node_modules/pouchdb-server/bin/pouchdb-server"

die() { echo "pouchdb.sh: $*" >&2; exit 1; }

. "$root/scripts/ports.sh"

start() {
  local dir="" port="" secure=""
  while [ $# -gt 0 ]; do
    case "$1" in
      --secure) secure=1; shift ;;
      --dir) dir=${2:?--dir needs a folder}; shift 2 ;;
      --port) port=${2:?--port needs a number}; shift 2 ;;
      *) die "unknown option $1" ;;
    esac
  done
  command -v node >/dev/null || die "node is not installed"
  if [ -n "$secure" ] && [ -z "${CHABAKA_COUCHDB_ADMIN_PASSWORD:-}" ]; then
    die "--secure needs CHABAKA_COUCHDB_ADMIN_PASSWORD"
  fi
  if [ ! -x "$server" ]; then
    command -v npm >/dev/null || die "npm is not installed"
    (cd "$pkg" && npm ci --ignore-scripts --no-audit --no-fund >&2) || die "npm ci failed in $pkg"
  fi
  if [ -n "$port" ]; then
    port_free "$port" || die "port $port is in use"
  else
    port=$(free_port) || die "no free port"
  fi

  # pouchdb-server writes config.json and log.txt into its working folder.
  local work args
  if [ -n "$dir" ]; then
    mkdir -p "$dir" || die "cannot create $dir"
    work=$(cd "$dir" && pwd)
    args=(--dir "$work")
  else
    work=$(mktemp -d "${TMPDIR:-/tmp}/chabaka-pouchdb.XXXXXX")
    args=(--in-memory)
  fi
  local log="$work/server.out"
  # The guard keeps the peer alive when a non-admin asks for a database.
  local preload=(-r "$pkg/revs-limit.js" -r "$pkg/db-guard.js")
  (cd "$work" && exec setsid node "${preload[@]}" "$server" "${args[@]}" --host 127.0.0.1 --port "$port" \
    --config "$work/config.json" --no-color >"$log" 2>&1 </dev/null) &
  local pid=$!
  local url="http://127.0.0.1:$port"

  local deadline=$((SECONDS + 60))
  while [ $SECONDS -lt $deadline ]; do
    if ! kill -0 "$pid" 2>/dev/null; then
      tail -n 20 "$log" >&2 || true
      die "the server stopped while starting (port $port)"
    fi
    if curl -fsS -m 2 "$url/" >/dev/null 2>&1 && kill -0 "$pid" 2>/dev/null; then
      if [ -n "$secure" ] && ! add_admin "$url"; then
        kill "$pid" 2>/dev/null || true
        die "could not give $url an admin account"
      fi
      echo "$pid $url"
      return 0
    fi
    sleep 0.2
  done
  kill "$pid" 2>/dev/null || true
  die "no answer from $url within 60 s"
}

# Ends admin party; a server started again on its folder has its admin
# already, and the login is checked instead. The password stays in the
# environment, never on a command line.
add_admin() {
  python3 - "$1" <<'PY'
import base64, json, os, sys, urllib.error, urllib.parse, urllib.request
url = sys.argv[1]
user = os.environ.get("CHABAKA_COUCHDB_ADMIN_USER") or "admin"
password = os.environ["CHABAKA_COUCHDB_ADMIN_PASSWORD"]

def roles(auth):
    req = urllib.request.Request(url + "/_session")
    if auth:
        token = base64.b64encode((user + ":" + password).encode()).decode()
        req.add_header("Authorization", "Basic " + token)
    try:
        with urllib.request.urlopen(req, timeout=10) as r:
            return json.load(r).get("userCtx", {}).get("roles", [])
    except urllib.error.HTTPError:
        return []

if "_admin" in roles(False):
    req = urllib.request.Request(
        url + "/_config/admins/" + urllib.parse.quote(user, safe=""),
        data=json.dumps(password).encode(), method="PUT",
        headers={"Content-Type": "application/json"})
    urllib.request.urlopen(req, timeout=10).close()
sys.exit(0 if "_admin" in roles(True) else 1)
PY
}

stop() {
  local pid=${1:?usage: $0 stop PID}
  # An in-memory server's scratch folder goes with it.
  local work
  work=$(readlink "/proc/$pid/cwd" 2>/dev/null || true)
  kill "$pid" 2>/dev/null || return 0
  # Wait for the port and the LevelDB lock to be released.
  local i
  for i in $(seq 50); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -9 "$pid" 2>/dev/null || true
  case "$work" in */chabaka-pouchdb.*) rm -rf "$work" ;; esac
  return 0
}

case "${1:-}" in
  start) shift; start "$@" ;;
  stop) shift; stop "$@" ;;
  *) echo "usage: $0 start [--dir DIR] [--port PORT] [--secure] | stop PID" >&2; exit 2 ;;
esac
