#!/bin/bash
# Listener load benchmark: many listeners of one live 56 kbit/s MP3 stream,
# measured on Icecast 2 and on Velorin's server side by side.  For every
# listener count the server is started afresh (so its idle memory is a true
# baseline), fed, loaded by bench/listeners and stopped again.  The counts
# rise until one does not hold every listener clean.
#
#   bench/listeners.sh [--counts "500 2000 4000"] [--duration S] [--rate PER_S]
#                      [--servers "icecast velorin"] [--quick] [--all] [--keep]
#
#   --counts    listener counts, ascending (default "500 2000 4000 6000 8000 10000")
#   --duration  seconds measured once all listeners are in (default 60)
#   --rate      connections opened per second (default 500)
#   --servers   which servers to measure (default "icecast velorin")
#   --quick     counts "200 500", 10 s each
#   --all       run every count even after one failed
#   --keep      keep the work folder (configs, logs, client output)
#
# Environment: BUILD (build folder holding bench/listeners, default build),
# ICECAST_PORT (18000), ICECAST_BURST (burst-size in bytes, default 5824:
# 32 frames of 182 bytes, the 32-slot burst a new listener gets from Velorin
# when each slot holds one frame), VELORIN_BIN, VELORIN_PORT, VELORIN_URL and
# VELORIN_PID (see start_velorin).
set -euo pipefail

root=$(dirname "$(dirname "$(readlink -f "$0")")")
build=${BUILD:-$root/build}
counts="500 2000 4000 6000 8000 10000"
duration=60
rate=500
servers="icecast velorin"
run_all=0
keep=0

while (($#)); do
  case $1 in
    --counts) counts=$2; shift ;;
    --duration) duration=$2; shift ;;
    --rate) rate=$2; shift ;;
    --servers) servers=$2; shift ;;
    --quick) counts="200 500"; duration=10 ;;
    --all) run_all=1 ;;
    --keep) keep=1 ;;
    *) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 2 ;;
  esac
  shift
done

note() { echo "listeners.sh: $*" >&2; }

work=$(mktemp -d /tmp/velorin-listeners.XXXXXX)
chmod 755 "$work"
children=()       # PIDs this script started and must end
server_pid=""
server_url=""
stop_server=""    # function that ends the running server

cleanup() {
  local pid
  [[ -n $stop_server ]] && $stop_server
  for pid in "${children[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in "${children[@]}"; do
    wait "$pid" 2>/dev/null || true
  done
  if ((keep)); then note "work folder kept: $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

client=$build/bench/listeners
if [[ ! -x $client ]]; then
  note "building $client"
  cmake -S "$root" -B "$build" -DVELORIN_WERROR=ON >/dev/null
  cmake --build "$build" -j2 --target listeners >/dev/null
fi

# Every server gets the file descriptors the machine allows.
ulimit -n "$(ulimit -Hn)"

port_open() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

# True once URL answers with audio: at least 4 KiB within 3 seconds.
stream_flows() {
  local bytes
  bytes=$(curl -s -m 3 "$1" 2>/dev/null | head -c 4096 | wc -c) || true
  ((bytes >= 4096))
}

wait_until() {  # wait_until SECONDS COMMAND...
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    ((SECONDS < deadline)) || return 1
    sleep 0.2
  done
}

forget_child() {
  local pid=$1 i
  for i in "${!children[@]}"; do
    [[ ${children[$i]} == "$pid" ]] && unset "children[$i]"
  done
  return 0
}

end_child() {  # end_child PID: SIGTERM, then SIGKILL after 5 s; reap
  local pid=$1
  [[ -n $pid ]] || return 0
  kill "$pid" 2>/dev/null || true
  wait_until 5 eval "! kill -0 $pid 2>/dev/null" || kill -9 "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  forget_child "$pid"
}

# ---- Icecast 2 --------------------------------------------------------------
ice_port=${ICECAST_PORT:-18000}
ice_pid=""
feed_pid=""

write_icecast_config() {
  # Icecast refuses to run as root unless told whom to become.
  local owner=""
  if ((EUID == 0)); then
    if id icecast2 >/dev/null 2>&1; then
      owner="<changeowner><user>icecast2</user><group>$(id -gn icecast2)</group></changeowner>"
    else
      owner="<changeowner><user>nobody</user><group>nogroup</group></changeowner>"
    fi
  fi
  mkdir -p "$work/icecast"
  chmod 777 "$work/icecast"
  cat >"$work/icecast/icecast.xml" <<EOF
<icecast>
  <location>loopback</location>
  <admin>bench@localhost</admin>
  <hostname>127.0.0.1</hostname>
  <limits>
    <clients>20000</clients>
    <sources>2</sources>
    <queue-size>524288</queue-size>
    <client-timeout>30</client-timeout>
    <header-timeout>15</header-timeout>
    <source-timeout>10</source-timeout>
    <burst-on-connect>1</burst-on-connect>
    <burst-size>${ICECAST_BURST:-5824}</burst-size>
  </limits>
  <authentication>
    <source-password>benchsource</source-password>
    <admin-user>admin</admin-user>
    <admin-password>benchadmin</admin-password>
  </authentication>
  <listen-socket>
    <port>$ice_port</port>
    <bind-address>127.0.0.1</bind-address>
  </listen-socket>
  <paths>
    <basedir>/usr/share/icecast2</basedir>
    <logdir>$work/icecast</logdir>
    <webroot>/usr/share/icecast2/web</webroot>
    <adminroot>/usr/share/icecast2/admin</adminroot>
  </paths>
  <logging>
    <accesslog>access.log</accesslog>
    <errorlog>error.log</errorlog>
    <loglevel>2</loglevel>
  </logging>
  <security>
    <chroot>0</chroot>
    $owner
  </security>
</icecast>
EOF
}

start_icecast() {
  command -v icecast2 >/dev/null || { note "icecast2 is not installed (apt-get install icecast2)"; return 1; }
  port_open "$ice_port" && { note "port $ice_port is already in use"; return 1; }
  write_icecast_config
  icecast2 -c "$work/icecast/icecast.xml" >"$work/icecast/stdout.log" 2>&1 &
  ice_pid=$!
  children+=("$ice_pid")
  stop_server=stop_icecast
  wait_until 10 port_open "$ice_port" || { note "icecast did not listen"; cat "$work/icecast/stdout.log" >&2; return 1; }
  # The source: a sine tone encoded live at 56 kbit/s, stereo 44.1 kHz.
  ffmpeg -nostdin -v error -re -f lavfi -i "sine=frequency=440:sample_rate=44100" -ac 2 \
    -c:a libmp3lame -b:a 56k -f mp3 -content_type audio/mpeg \
    "icecast://source:benchsource@127.0.0.1:$ice_port/velorin.mp3" >"$work/icecast/ffmpeg.log" 2>&1 &
  feed_pid=$!
  children+=("$feed_pid")
  server_url="http://127.0.0.1:$ice_port/velorin.mp3?src=1&kbps=56"
  wait_until 15 stream_flows "$server_url" || { note "icecast stream did not start"; cat "$work/icecast/ffmpeg.log" >&2; return 1; }
  server_pid=$ice_pid
}

stop_icecast() {
  end_child "$feed_pid"
  end_child "$ice_pid"
  feed_pid="" ice_pid="" stop_server=""
}

# ---- Velorin hook -----------------------------------------------------------
# start_velorin sets server_url and server_pid and returns 0 once the server
# streams, or says why not and returns 1 (the server is then skipped).
#  - VELORIN_URL and VELORIN_PID: measure a server started by hand (it is
#    not stopped here, and the same process serves every count).
#  - otherwise VELORIN_BIN (default build/velorin) is started with -service;
#    it daemonises, so its PID is taken from the socket listening on
#    VELORIN_PORT (default 1085).  Its settings (live input, rates, port) and
#    the sound card it captures from are the caller's to prepare.
velorin_port=${VELORIN_PORT:-1085}
velorin_pid=""

start_velorin() {
  if [[ -n ${VELORIN_URL:-} || -n ${VELORIN_PID:-} ]]; then
    [[ -n ${VELORIN_URL:-} && -n ${VELORIN_PID:-} ]] || { note "set both VELORIN_URL and VELORIN_PID"; return 1; }
    server_url=$VELORIN_URL server_pid=$VELORIN_PID
    return 0
  fi
  local bin=${VELORIN_BIN:-$build/velorin}
  [[ -x $bin ]] || { note "velorin: no executable at $bin; skipped"; return 1; }
  port_open "$velorin_port" && { note "velorin: port $velorin_port is already in use; skipped"; return 1; }
  server_url="http://127.0.0.1:$velorin_port/velorin.mp3?src=1&kbps=56"
  timeout 30 "$bin" -service >"$work/velorin.log" 2>&1 || { note "velorin -service failed; skipped"; return 1; }
  if wait_until 10 port_open "$velorin_port"; then
    velorin_pid=$(ss -Hltnp "sport = :$velorin_port" | grep -o 'pid=[0-9]*' | head -1 | cut -d= -f2)
  fi
  stop_server=stop_velorin
  if [[ -z $velorin_pid ]]; then
    note "velorin: nothing listens on port $velorin_port; skipped"
    return 1
  fi
  if ! wait_until 15 stream_flows "$server_url"; then
    note "velorin: $server_url does not stream yet; skipped"
    return 1
  fi
  server_pid=$velorin_pid
}

stop_velorin() {
  stop_server=""
  [[ -n $velorin_pid ]] || return 0
  # The daemon is not our child: end it by the PID found above, and wait for
  # it to go (SIGTERM stops its engine and web server, then it exits).
  kill "$velorin_pid" 2>/dev/null || true
  wait_until 5 eval "! kill -0 $velorin_pid 2>/dev/null" || kill -9 "$velorin_pid" 2>/dev/null || true
  velorin_pid=""
}

# ---- Runs -------------------------------------------------------------------
declare -A result   # result[server:n:key] = value from the client's key=value line
declare -A largest  # largest N held with every listener clean
declare -A skipped

run_one() {  # run_one SERVER N; returns 0 when every listener was clean
  local name=$1 n=$2 out=$work/$1-$2.txt rc=0 line kv
  server_pid="" server_url=""
  if ! "start_$name"; then
    [[ -n $stop_server ]] && $stop_server
    skipped[$name]=1
    return 2
  fi
  sleep 2  # let the server's ring or burst buffer fill
  note "$name: $n listeners for ${duration} s at $rate/s on $server_url"
  "$client" --url "$server_url" -n "$n" --rate "$rate" --duration "$duration" \
    --pid "$server_pid" --label "$name" >"$out" || rc=$?
  cat "$out"
  [[ -n $stop_server ]] && $stop_server
  line=$(grep -m1 '^label=' "$out") || return 1
  for kv in $line; do
    result[$name:$n:${kv%%=*}]=${kv#*=}
  done
  return $rc
}

for name in $servers; do
  declare -F "start_$name" >/dev/null || { note "unknown server $name"; exit 2; }
  largest[$name]=0
  for n in $counts; do
    rc=0
    run_one "$name" "$n" || rc=$?
    ((rc == 2)) && break
    if ((rc == 0)); then
      largest[$name]=$n
    elif ((!run_all)); then
      break
    fi
  done
done

# ---- Side by side -----------------------------------------------------------
get() { echo "${result[$1:$2:$3]:--}"; }
seconds() { [[ $1 == - ]] && echo - || awk -v ms="$1" 'BEGIN { printf "%.2f", ms / 1000 }'; }
echo
printf '%-8s' N
for name in $servers; do
  printf ' | %-58s' "$name: clean  cpu-us/listener-s  KiB/listener  stall-s  header-s"
done
echo
for n in $counts; do
  printf '%-8s' "$n"
  for name in $servers; do
    printf ' | %-14s %-12s %-12s %-8s %-8s' "$(get "$name" "$n" clean)/$n" \
      "$(get "$name" "$n" cpu_us_per_listener_s)" "$(get "$name" "$n" rss_per_listener_kb)" \
      "$(seconds "$(get "$name" "$n" max_stall_ms)")" "$(seconds "$(get "$name" "$n" max_header_ms)")"
  done
  echo
done
for name in $servers; do
  if [[ -n ${skipped[$name]:-} ]]; then
    echo "$name: skipped (not running or not streaming)"
  else
    echo "$name: largest N held with every listener clean: ${largest[$name]}"
  fi
done
