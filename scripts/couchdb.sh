#!/usr/bin/env bash
# A real Apache CouchDB 3 for the tests and load runs: one node or a
# three-node cluster on free loopback ports.
#   scripts/couchdb.sh start [--nodes 1|3] [--secure] [--dir DIR]
#       Starts the nodes in the background and prints one line "PID URL" per
#       node once every node answers (node 1 first; any node answers for the
#       whole cluster). Exits 3 with a message on stderr when no CouchDB can
#       be had, and 1 when it does not start.
#       Every node has an admin account: its name is CHABAKA_COUCHDB_ADMIN_USER
#       (default "admin"), its password CHABAKA_COUCHDB_ADMIN_PASSWORD, or a
#       random one when that is unset. Without --secure the printed URLs carry
#       that login (http://admin:PW@127.0.0.1:PORT), so a client of them has
#       every right, as on pouchdb-server in admin party; with --secure they
#       carry none, and clients sign up as the game's devices do (the admin's
#       password must then be given).
#       --dir keeps the nodes' data and settings in DIR; started again on the
#       same DIR, the nodes come back on the same ports with their data.
#       Without it they live in a scratch folder that the stop removes.
#   scripts/couchdb.sh stop PID
#       Stops every node started with the one whose PID is given, and the
#       Erlang port mapper started for them, each by its own PID.
#
# CouchDB comes from CHABAKA_COUCHDB_HOME (an installed server: the folder
# holding bin/couchdb and etc/default.ini), else from the release beside the
# project (../shared/couchdb, or CHABAKA_COUCHDB_RELEASE naming the .tar.xz),
# checked against its SHA256SUMS and unpacked once into
# ${XDG_CACHE_HOME:-~/.cache}/chabaka. The release needs libicu72 and libssl3.
# Each start runs a port mapper (epmd) of its own on a free port, so that
# clusters of different runs never meet and a stop ends only its own.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

die() { echo "couchdb.sh: $*" >&2; exit 1; }

. "$root/scripts/ports.sh"

random_hex() { python3 -c 'import secrets; print(secrets.token_hex(16))'; }

# The server's folder (bin/couchdb, etc/default.ini, erts-*), unpacking the
# release when there is no installed one.
couch_home() {
  if [ -n "${CHABAKA_COUCHDB_HOME:-}" ]; then
    [ -x "$CHABAKA_COUCHDB_HOME/bin/couchdb" ] && [ -f "$CHABAKA_COUCHDB_HOME/etc/default.ini" ] ||
      die "CHABAKA_COUCHDB_HOME=$CHABAKA_COUCHDB_HOME holds no bin/couchdb and etc/default.ini"
    echo "$CHABAKA_COUCHDB_HOME"
    return
  fi
  local tarball=${CHABAKA_COUCHDB_RELEASE:-}
  if [ -z "$tarball" ]; then
    local place
    for place in "$root/../shared/couchdb" /work/shared/couchdb; do
      tarball=$(ls "$place"/couchdb-*-debian*-x86_64.tar.xz 2>/dev/null | head -n 1 || true)
      [ -n "$tarball" ] && break
    done
  fi
  if [ -z "$tarball" ] || [ ! -f "$tarball" ]; then
    echo "couchdb.sh: no CouchDB: set CHABAKA_COUCHDB_HOME to an installed server, or put the release beside the project (../shared/couchdb)" >&2
    exit 3
  fi
  local name cache
  name=$(basename "$tarball" .tar.xz)
  cache=${XDG_CACHE_HOME:-$HOME/.cache}/chabaka/$name
  if [ ! -x "$cache/couchdb/bin/couchdb" ]; then
    local sums
    sums="$(dirname "$tarball")/SHA256SUMS"
    if [ -f "$sums" ]; then
      (cd "$(dirname "$tarball")" && grep " $(basename "$tarball")\$" SHA256SUMS | sha256sum -c --quiet -) >&2 ||
        die "$tarball does not match its SHA256SUMS"
    fi
    mkdir -p "$(dirname "$cache")"
    local tmp
    tmp=$(mktemp -d "$(dirname "$cache")/.unpack.XXXXXX")
    tar -xJf "$tarball" -C "$tmp" || { rm -rf "$tmp"; die "cannot unpack $tarball"; }
    [ -x "$tmp/couchdb/bin/couchdb" ] || { rm -rf "$tmp"; die "$tarball holds no couchdb/bin/couchdb"; }
    # Another start may have unpacked it meanwhile; either copy is whole.
    mv -T "$tmp" "$cache" 2>/dev/null || rm -rf "$tmp"
  fi
  echo "$cache/couchdb"
}

# One node's settings: the release's defaults, then this file.
write_node_ini() {
  local file=$1 port=$2 data=$3 single=$4 uuid=$5 secret=$6 user=$7 password=$8 secure=$9
  {
    echo "[couchdb]"
    # Unsecured, the databases the tests make are open to readers, as
    # `chabaka-admin secure` leaves the game's; secured, CouchDB's own
    # default (admins only) stays, for secure to change.
    [ -z "$secure" ] && echo "default_security = everyone"
    echo "database_dir = $data"
    echo "view_index_dir = $data"
    echo "uuid = $uuid"
    [ "$single" = 1 ] && echo "single_node = true"
    echo "[chttpd]"
    echo "port = $port"
    echo "bind_address = 127.0.0.1"
    echo "[chttpd_auth]"
    echo "secret = $secret"
    echo "[log]"
    echo "level = warning"
    echo "[smoosh]"
    echo "state_dir = $data"
    echo "[admins]"
    echo "$user = $password"
  } >"$file"
  chmod 600 "$file"
}

write_vm_args() {
  local file=$1 home=$2 name=$3 cookie=$4 dist=$5
  {
    grep -vE '^\s*-(name|setcookie)\b|inet_dist_listen' "$home/etc/vm.args"
    echo "-name $name"
    echo "-setcookie $cookie"
    echo "-kernel inet_dist_listen_min $dist inet_dist_listen_max $dist"
  } >"$file"
  chmod 600 "$file"
}

# GET with the admin's login, its password kept off the command line.
admin_curl() {
  local method=$1 url=$2 body=${3:-}
  local args=(-sS -m 10 -X "$method" -K -)
  [ -n "$body" ] && args+=(-H 'Content-Type: application/json' -d "$body")
  printf 'user = "%s:%s"\n' "$admin_user" "$admin_password" | curl "${args[@]}" "$url"
}

wait_up() {
  local pid=$1 url=$2 log=$3 deadline=$((SECONDS + 90))
  while [ $SECONDS -lt $deadline ]; do
    kill -0 "$pid" 2>/dev/null || { tail -n 30 "$log" >&2 || true; return 1; }
    if curl -fsS -m 2 "$url/_up" 2>/dev/null | grep -q '"ok"'; then
      return 0
    fi
    sleep 0.2
  done
  tail -n 30 "$log" >&2 || true
  return 1
}

stop_pids() {
  local pid i
  for pid in "$@"; do kill "$pid" 2>/dev/null || true; done
  for i in $(seq 100); do
    local alive=0
    for pid in "$@"; do kill -0 "$pid" 2>/dev/null && alive=1; done
    [ $alive = 0 ] && return 0
    sleep 0.1
  done
  for pid in "$@"; do kill -9 "$pid" 2>/dev/null || true; done
}

start() {
  local asked=("$@")
  local nodes=1 secure="" dir=""
  while [ $# -gt 0 ]; do
    case "$1" in
      --nodes) nodes=${2:?--nodes needs 1 or 3}; shift 2 ;;
      --secure) secure=1; shift ;;
      --dir) dir=${2:?--dir needs a folder}; shift 2 ;;
      *) die "unknown option $1" ;;
    esac
  done
  case "$nodes" in 1|3) ;; *) die "--nodes takes 1 or 3" ;; esac
  command -v python3 >/dev/null || die "python3 is not installed"
  command -v curl >/dev/null || die "curl is not installed"
  if [ -n "$secure" ] && [ -z "${CHABAKA_COUCHDB_ADMIN_PASSWORD:-}" ]; then
    die "--secure needs CHABAKA_COUCHDB_ADMIN_PASSWORD"
  fi
  local home
  home=$(couch_home)
  local erts
  erts=$(ls -d "$home"/erts-*/bin 2>/dev/null | head -n 1)
  [ -x "$erts/epmd" ] || die "$home has no erts-*/bin/epmd"

  local work scratch=""
  if [ -n "$dir" ]; then
    mkdir -p "$dir" || die "cannot create $dir"
    work=$(cd "$dir" && pwd)
  else
    work=$(mktemp -d "${TMPDIR:-/tmp}/chabaka-couchdb.XXXXXX")
    scratch=1
  fi
  case "$work" in *[[:space:]]*) die "the folder $work has a space in its name" ;; esac
  chmod 700 "$work"

  # Settings made on the first start of a folder are kept for the next one.
  local state="$work/cluster.env"
  admin_user=${CHABAKA_COUCHDB_ADMIN_USER:-admin}
  admin_password=${CHABAKA_COUCHDB_ADMIN_PASSWORD:-}
  if [ -f "$state" ]; then
    # shellcheck disable=SC1090
    . "$state"
    [ "$saved_nodes" = "$nodes" ] || die "$work holds a cluster of $saved_nodes node(s), not $nodes"
    [ -n "$admin_password" ] || admin_password=$saved_password
  else
    [ -n "$admin_password" ] || admin_password=$(random_hex)
    saved_nodes=$nodes
    saved_password=$admin_password
    cookie=$(random_hex)
    uuid=$(random_hex)
    secret=$(random_hex)
    ports=() dists=()
    local i
    for i in $(seq "$nodes"); do ports+=("$(free_port)"); dists+=("$(free_port)"); done
    epmd_port=$(free_port)
    umask 077
    {
      echo "saved_nodes=$saved_nodes"
      echo "saved_password=$saved_password"
      echo "cookie=$cookie"
      echo "uuid=$uuid"
      echo "secret=$secret"
      echo "ports=(${ports[*]})"
      echo "dists=(${dists[*]})"
      echo "epmd_port=$epmd_port"
    } >"$state"
  fi
  local i busy="" tries=${CHABAKA_COUCHDB_START_TRIES:-0}
  for i in $(seq 0 $((nodes - 1))); do
    port_free "${ports[$i]}" || busy="port ${ports[$i]} is in use"
  done
  port_free "$epmd_port" || busy="port $epmd_port (the port mapper's) is in use"
  if [ -n "$busy" ]; then
    # Taken since it was picked: a fresh folder picks other ports.
    if [ -n "$scratch" ] && [ "$tries" -lt 3 ]; then
      rm -rf "$work"
      CHABAKA_COUCHDB_START_TRIES=$((tries + 1)) start "${asked[@]}"
      return
    fi
    die "$busy"
  fi

  # A port mapper of this start's own, on loopback only.
  "$erts/epmd" -port "$epmd_port" -address 127.0.0.1 >"$work/epmd.log" 2>&1 </dev/null &
  local epmd_pid=$!
  export ERL_EPMD_PORT=$epmd_port
  local pids=()
  echo "epmd_pid=$epmd_pid" >"$work/pids"
  for i in $(seq 1 "$nodes"); do
    local node="$work/node$i"
    mkdir -p "$node/data"
    local single=0
    [ "$nodes" = 1 ] && single=1
    write_node_ini "$node/node.ini" "${ports[$((i - 1))]}" "$node/data" "$single" "$uuid" "$secret" \
      "$admin_user" "$admin_password" "$secure"
    write_vm_args "$node/vm.args" "$home" "node$i@127.0.0.1" "$cookie" "${dists[$((i - 1))]}"
    (cd "$node" && COUCHDB_ARGS_FILE="$node/vm.args" \
      COUCHDB_INI_FILES="$home/etc/default.ini $node/node.ini" \
      exec setsid "$home/bin/couchdb" >"$node/couch.log" 2>&1 </dev/null) &
    pids+=($!)
    echo "node_pids=(${pids[*]})" >>"$work/pids"
  done
  echo "scratch=$scratch" >>"$work/pids"

  local fail=""
  for i in $(seq 1 "$nodes"); do
    wait_up "${pids[$((i - 1))]}" "http://127.0.0.1:${ports[$((i - 1))]}" "$work/node$i/couch.log" ||
      { fail="node $i did not come up on port ${ports[$((i - 1))]}"; break; }
  done
  local base1="http://127.0.0.1:${ports[0]}"
  if [ -z "$fail" ] && [ "$nodes" = 3 ]; then
    if ! admin_curl GET "$base1/_membership" | grep -q "node3@127.0.0.1"; then
      for i in 2 3; do
        admin_curl PUT "$base1/_node/_local/_nodes/node$i@127.0.0.1" '{}' >/dev/null || true
      done
      admin_curl POST "$base1/_cluster_setup" '{"action":"finish_cluster"}' >/dev/null || true
    fi
    local deadline=$((SECONDS + 60)) joined=""
    while [ $SECONDS -lt $deadline ]; do
      if admin_curl GET "$base1/_membership" | python3 -c 'import json, sys
m = json.load(sys.stdin)
sys.exit(0 if len(m.get("cluster_nodes", [])) == 3 and len(m.get("all_nodes", [])) == 3 else 1)' 2>/dev/null &&
        admin_curl GET "$base1/_users" | grep -q '"db_name"'; then
        joined=1
        break
      fi
      sleep 0.3
    done
    [ -n "$joined" ] || fail="the three nodes did not form a cluster"
  fi
  if [ -z "$fail" ] && ! admin_curl GET "$base1/_session" | grep -q '"_admin"'; then
    fail="the admin login is not taken by $base1"
  fi
  # A single node makes _users a moment after it answers.
  if [ -z "$fail" ]; then
    local deadline=$((SECONDS + 60))
    until admin_curl GET "$base1/_users" | grep -q '"db_name"'; do
      [ $SECONDS -lt $deadline ] || { fail="$base1 made no _users database"; break; }
      sleep 0.2
    done
  fi
  if [ -n "$fail" ]; then
    local taken=""
    grep -qs eaddrinuse "$work"/node*/couch.log && taken=1
    stop_pids "${pids[@]}"
    stop_pids "$epmd_pid"
    [ -n "$scratch" ] && rm -rf "$work"
    # Another process bound a port between our pick and the node's start (tests
    # start servers side by side): a fresh folder picks fresh ports.
    if [ -n "$taken" ] && [ -n "$scratch" ] && [ "$tries" -lt 3 ]; then
      echo "couchdb.sh: a port was taken meanwhile; starting again on other ports" >&2
      CHABAKA_COUCHDB_START_TRIES=$((tries + 1)) start "${asked[@]}"
      return
    fi
    die "$fail"
  fi
  for i in $(seq 1 "$nodes"); do
    local port=${ports[$((i - 1))]}
    if [ -n "$secure" ]; then
      echo "${pids[$((i - 1))]} http://127.0.0.1:$port"
    else
      echo "${pids[$((i - 1))]} http://$admin_user:$admin_password@127.0.0.1:$port"
    fi
  done
}

stop() {
  local pid=${1:?usage: $0 stop PID}
  local cwd work
  cwd=$(readlink "/proc/$pid/cwd" 2>/dev/null || true)
  # The node runs in the release's folder; its own folder is in its settings.
  work=""
  if [ -r "/proc/$pid/environ" ]; then
    work=$(tr '\0' '\n' <"/proc/$pid/environ" | sed -n 's/^COUCHDB_ARGS_FILE=\(.*\)\/node[0-9]*\/vm.args$/\1/p' | head -n 1)
  fi
  [ -n "$work" ] || work=$(dirname "$cwd" 2>/dev/null || true)
  if [ -z "$work" ] || [ ! -f "$work/pids" ]; then
    kill "$pid" 2>/dev/null || true
    return 0
  fi
  local epmd_pid="" node_pids=() scratch=""
  # shellcheck disable=SC1091
  . "$work/pids"
  # A node started again by hand (a fault test) runs under another PID: it
  # is found by the settings file it was started with.
  local env_file found
  for env_file in /proc/[0-9]*/environ; do
    found=${env_file#/proc/}
    found=${found%/environ}
    if { tr '\0' '\n' <"$env_file"; } 2>/dev/null | grep -qx "COUCHDB_ARGS_FILE=$work/node[0-9]*/vm.args"; then
      case " ${node_pids[*]} " in *" $found "*) ;; *) node_pids+=("$found") ;; esac
    fi
  done
  stop_pids "${node_pids[@]}"
  [ -n "$epmd_pid" ] && stop_pids "$epmd_pid"
  rm -f "$work/pids"
  case "$scratch:$work" in 1:*/chabaka-couchdb.*) rm -rf "$work" ;; esac
  return 0
}

case "${1:-}" in
  start) shift; start "$@" ;;
  stop) shift; stop "$@" ;;
  *) echo "usage: $0 start [--nodes 1|3] [--secure] [--dir DIR] | stop PID" >&2; exit 2 ;;
esac
