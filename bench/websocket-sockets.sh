#!/bin/sh
# A page's sockets together in the headless runner against one flood server (four processes,
# so that one's time does not bound what the page's many sockets hear)
# (tools/testing/websocket_flood.py; the page is bench/websocket-flood/sockets.html): for each case the
# runner's peak resident memory (/usr/bin/time -v), how many sockets opened and failed, what
# the floods brought to the page (MiB/s since the first open), how late a quiet socket, which
# hears its own server's clock every 100 ms, heard it (the worst of the run, of the run from a
# second after every socket opened, and of its last second), the longest time between two
# frames and the longest a quiet socket waited for a message, and for the cases of large
# messages the fewest and the most messages one of their sockets heard; then for each kind of
# flood on the page (its "group" line, bench/websocket-flood/sockets.html) how many of its
# sockets heard anything and how many messages, how many closed with 1009, its MiB/s, the
# longest a socket waited for a message and in how many seconds each socket heard, and whether
# its server is honest or hostile; then the honest groups together: their sockets that heard
# anything of all, how many closed and how many with 1009, the longest any of them waited (its
# longest silence: between two messages, from its open to its first, or to its close or the
# end), how late the worst of their ticks came (a socket that hears now and then may still
# fall ever further behind its server), and what the quiet sockets heard and their longest
# wait. The runner paces frames at the display's rate. Run from the repository:
#   bench/websocket-sockets.sh [BUILD_DIR [CASE...]]      (default build-release, every case)
# TOLVAN_BENCH_RELOAD=MS has each page load itself again MS ms after it began (once); a case
# whose runner printed a sanitizer's report (a build-asan runner, say) says how many.
# Cases: floods200 (200 sockets flooding 64 KiB texts, 60 s), unfinished60 (60 sockets each
# given all but the last byte of a 60 MiB message, 60 s), quiet100 (the quiet socket beside
# 100 sockets flooding 64 KiB texts, 40 s), text1 and binary1 (one socket flooding 64 KiB
# texts or binary messages, 20 s), pair40m (two sockets of 40 MiB messages back to back, 30 s),
# trio600k (three sockets of 600 KB messages back to back under a 1 MiB cap, 20 s), dropped20
# (20 sockets each given 60 MiB of a message that then ends in a close frame, a fragment past
# the cap, bad UTF-8 or a protocol fault, five each, and kept by the page, beside a socket of
# 8 MiB messages and a quiet socket of 200 KB messages, 40 s), endless4 (four 20 MiB messages
# whose last byte never comes beside three sockets flooding 64 KiB texts and three quiet
# sockets of 200 KB messages, 40 s), endlesslarge (four 20 MiB messages whose last byte never
# comes beside two sockets of 8 MiB messages back to back and three quiet sockets of 200 KB
# messages, 40 s), ten600k (ten sockets of 600 KB messages back to back under a 1 MiB cap,
# 20 s), four40m (four sockets of 40 MiB messages back to back, the page spending 300 ms on
# each message, 40 s), hoarders (two 1,048,000-byte messages whose last byte never comes under
# a 1 MiB cap, and a socket of 600 KB messages back to back opened a second later, 20 s),
# endlessreconnect (four never-ending 20 MiB messages beside a socket of a 300 KB message a
# second and one of a 1 MiB message a second, each opened again when it closes, 22 s),
# unfinished150 (150 sockets each given a final frame of 262,144 bytes but its last byte,
# beside a socket flooding 64 KiB texts, a socket of 40 MiB messages back to back and a quiet
# socket of 200 KB messages, 40 s), forty2m (40 sockets of 2 MiB messages back to back, 30 s),
# fragments10 (ten sockets of 600 KB messages sent in 64 KiB fragments under a 1 MiB cap, 20 s),
# fragments4 (four sockets of 40 MiB messages sent in 64 KiB fragments, the page spending 300 ms
# on each message, 40 s).
# Cases of servers that pause, trickle or hold (the cases of the paced modes; honest servers
# send every message they begin at 64 KiB or more in every 10 s, pause under 8 s and end it;
# those that end within 256 KiB end within 2 s): mixed100 (100 sockets of mixed sizes: 40 of a
# 1 KB text every 100 ms and 25 of a 100 KB text a second, and back to back 15 of 1 MiB and 10
# of 20 MiB messages in 64 KiB fragments and 10 of 60 MiB messages sent whole, 60 s),
# mixed100paused (100 sockets, 25 of them in fragments, whose servers of large messages pause 3
# to 8 s, drawn from a seed, in the middle of each message: 48 of a 1 KB text every 100 ms, 25
# of a 100 KB text a second, 20 of 1 MiB and 5 of 20 MiB messages in 64 KiB fragments and 2 of
# 60 MiB messages sent whole, 60 s), mixed100pausedheavy (mixed100's sockets, their large
# messages paused so: a paused message holds what came of it for its pause, and ten 60 MiB and
# ten 20 MiB servers pausing in every message ask the page to hold about 150 MiB a second for
# their pauses alone, more than the 128 MiB the page gathers of large messages at most, so that
# some socket waits past 15 s whatever the order; 60 s), paced1m (two sockets of 1,000,000-byte messages in
# 64 KiB fragments one every 300 ms beside a socket of 1,000,000-byte messages sent whole, under
# a 1 MiB cap, 40 s), trio40m (two sockets of 40 MiB messages in 64 KiB fragments and one of
# 40 MiB messages sent whole, 45 s), announced60m (two hostile final frames announcing 60 MiB
# whose bytes come one every 5 s, beside 40 MiB messages sent whole, 20 MiB messages in
# fragments and 1 MiB messages sent whole, 45 s), silent60m (the same with ten announcing
# servers that send one byte and then go silent, 60 s), trickler (a hostile message begun and
# fed 10 bytes after 5 s, 9 s, 5 s... and never ended, beside ten sockets of 8 MiB messages in
# fragments, 1,000-byte texts every 100 ms sent in two fragments, and two sockets of 40 MiB
# messages sent whole, which keep the page past its bound, 45 s), holders40m (two hostile
# servers that hold 40 MiB of a message 9 s, end it and begin the next in the same write, beside
# two sockets of 20 MiB messages in fragments, 45 s), trickled256k (five hostile final frames of
# 256 KiB trickled a byte every 1.9 s, beside texts of 8 KiB and of 100 KB every 100 ms, under a
# 1 MiB cap, 45 s).
# Cases of many large messages begun before an honest socket's next (each beside a socket of 8 MiB
# messages sent whole and one of 20 MiB messages in fragments, back to back, and a quiet socket
# of 200 KB messages; the many open 2 s after them: a socket's first message, of a length nobody
# announced, cannot be told from theirs, see runtime/io/websocket/GatheringPolicy.h): broken20,
# broken40, broken80 (20, 40 or 80 sockets each given 60 MiB of a message in 64 KiB fragments
# that then ends in a close frame or, the other half, a frame of a reserved opcode, 45 s; 80:
# 60 s), silent20 (20 sockets each given 60 MiB of a message whose servers then fall silent,
# 60 s). Cases of turns kept inside or
# outside the pace: pongkept4m, datakept4m, pongkept60m, datakept60m (three sockets whose last
# message was 1,009 bytes, so that their next counts as short, opened 2 s in, each given 4 or
# 60 MiB of a message that never ends and then every 7 s 66,000 bytes of pongs or 64 KiB more of
# it, beside a socket of 4 MiB messages sent whole and one of 1 MiB messages in fragments, 45 s),
# pacedlarge (two sockets of 40 MiB messages sent whole, each paused 7.5-7.9 s in its middle, and
# a message given 32 MiB and then 64 KiB every 7 s, never ended, beside a socket of 40 MiB
# messages sent whole and one of 20 MiB messages in fragments, 45 s; what paused messages hold
# for their pauses is the page's to keep, so more of them leave less for the others, as in
# mixed100pausedheavy).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build-release}
[ $# -gt 0 ] && shift
cases=${*:-floods200 unfinished60 quiet100 text1 binary1 pair40m trio600k dropped20 endless4 endlesslarge ten600k four40m hoarders endlessreconnect unfinished150 forty2m fragments10 fragments4 mixed100 mixed100paused mixed100pausedheavy paced1m trio40m announced60m silent60m trickler holders40m trickled256k broken20 broken40 broken80 silent20 pongkept4m datakept4m pongkept60m datakept60m pacedlarge}
. "$root/bench/websocket-servers.sh"

# run_churn SPANS RELOADED_SPANS: 200 sockets closed and opened each frame to a port where
# nothing listens (bench/websocket-flood/churn.html), the mean frame time over each 60-frame
# span, then a reload and the spans of the page loaded again, with the runner's peak resident
# memory; the runner goes once the page is done (at most 300 s). Run it by name:
#   bench/websocket-sockets.sh build-release churn
run_churn() {
  dead=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  : >"$work/out"
  /usr/bin/time -v -o "$work/time" "$build/bin/tolvan-headless" --timeout 300 \
    "http://127.0.0.1:$pages/churn.html?port=$dead&sockets=200&spans=$1&reloaded=$2" >"$work/out" 2>/dev/null &
  timed=$!
  while kill -0 "$timed" 2>/dev/null && ! grep -q 'churn done' "$work/out"; do sleep 0.5; done
  pkill -TERM -P "$timed" 2>/dev/null || true
  wait "$timed" || true
  peak=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time")
  echo "churn, 200 sockets a frame to a dead port: peak_rss_mb $((peak / 1024)) load $(cut -d' ' -f1-3 /proc/loadavg)"
  sed -n 's/^JS:[A-Z]*://; s/^churn /  /p' "$work/out"
}

# run_case LABEL SECONDS QUERY [QUIET_PATH]: the quiet socket has a server of its own, so that
# the floods' server is not what keeps it waiting. `option` is a runner option (KEY=VALUE) of
# the case, or empty.
run_case() {
  label=$1 seconds=$2 query=$3
  servers=$pids
  if [ $# -gt 3 ]; then
    start_server python3 "$root/tools/testing/websocket_flood.py" --workers 4 sink
    query="$query&quiet=$4&quietport=$port"
  fi
  start_server python3 "$root/tools/testing/websocket_flood.py" --workers 4 sink
  flood=$port
  [ -n "${TOLVAN_BENCH_RELOAD:-}" ] && query="$query&reload=$TOLVAN_BENCH_RELOAD"
  /usr/bin/time -v -o "$work/time" "$build/bin/tolvan-headless" --timeout "$seconds" ${option:+--option "$option"} \
    "http://127.0.0.1:$pages/sockets.html?port=$flood&$query" 2>"$work/err" | sed 's/^JS:[A-Z]*://' >"$work/out" || true
  reports=$(grep -c -E 'ERROR: (Address|Leak)Sanitizer|runtime error:' "$work/err" || true)
  peak=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time")
  last=$(grep '^frames [0-9]* at' "$work/out" | tail -1)
  echo "$label: peak_rss_mb $((peak / 1024)) load $(cut -d' ' -f1-3 /proc/loadavg)"
  echo "  last: ${last:-none}"
  if [ "$reports" -gt 0 ]; then
    echo "  sanitizer_reports $reports (first: $(grep -m1 -E 'ERROR: (Address|Leak)Sanitizer|runtime error:' "$work/err"))"
  fi
  # The group lines printed with the last frames line.
  awk '/^frames [0-9]+ at/ { n = 0 } /^group / { line[n++] = $0 } END { for (i = 0; i < n; ++i) print "  " line[i] }' "$work/out"
  # The honest groups of those lines together, how late the honest ones that hear ticks heard
  # them at worst, and the quiet sockets (honest too) of the frames line.
  awk '/^frames [0-9]+ at/ { n = 0; frames = $0 } /^group / { line[n++] = $0 }
    END {
      late = -1
      for (i = 0; i < n; ++i) {
        fields = split(line[i], word, " ")
        delete value
        for (f = 3; f < fields; f += 2) value[word[f]] = word[f + 1]
        if (value["role"] != "honest") continue
        ++groups; sockets += substr(word[2], 1, index(word[2], "*") - 1); heard += value["heard_any"]
        closed += value["closed"]; tooBig += value["closed_1009"]
        if (value["longest_wait_ms"] + 0 > longest) longest = value["longest_wait_ms"] + 0
        if ("late_worst_ms" in value && value["late_worst_ms"] + 0 > late) late = value["late_worst_ms"] + 0
      }
      fields = split(frames, word, " ")
      delete value
      # "frames N at T ms" and then names and values.
      for (f = 6; f < fields; f += 2) value[word[f]] = word[f + 1]
      if (groups) {
        printf "  honest: heard_any %d of %d closed %d closed_1009 %d longest_wait_ms %d", heard, sockets, closed, tooBig, longest
        if (late >= 0) printf " late_worst_ms %d", late
        if (value["quiet_heard"] + 0 > 0) printf " quiet_heard %d quiet_longest_wait_ms %d", value["quiet_heard"], value["quiet_longest_wait_ms"]
        printf "\n"
      }
    }' "$work/out"
  # The case's servers go with it.
  for pid in $pids; do
    case " $servers " in *" $pid "*) ;; *) kill "$pid" 2>/dev/null || true ;; esac
  done
  pids=$servers
}

broken=62914560
for case in $cases; do
  option=""
  case $case in
    churn) run_churn 4 1 ;;
    floods200) run_case "200 sockets flooding 64 KiB texts, 60 s" 60 "floods=200&flood=texts/0/65536" ;;
    unfinished60) run_case "60 unfinished 60 MiB messages, 60 s" 60 "floods=60&flood=unfinished/62914560" ;;
    quiet100) run_case "a quiet socket beside 100 sockets flooding 64 KiB texts, 40 s" 40 \
      "floods=100&flood=texts/0/65536" ticks/100 ;;
    text1) run_case "one socket flooding 64 KiB texts, 20 s" 20 "floods=1&flood=texts/0/65536" ;;
    binary1) run_case "one socket flooding 64 KiB binary messages, 20 s" 20 "floods=1&flood=messages/0/65536" ;;
    pair40m) run_case "two sockets of 40 MiB messages back to back, 30 s" 30 "floods=2&flood=messages/0/41943040" ;;
    trio600k) option=tolvan.webSocketMaxMessageBytes=1048576
      run_case "three sockets of 600 KB messages back to back under a 1 MiB cap, 20 s" 20 "floods=3&flood=messages/0/614400" ;;
    dropped20) run_case "20 sockets dropped after 60 MiB of a message beside 8 MiB messages and a quiet socket of 200 KB messages, 40 s" 40 \
      "floods=1&flood=messages/0/8388608&also=5*broken/$broken/close,5*broken/$broken/toobig,5*broken/$broken/utf8,5*broken/$broken/protocol" \
      bigticks/100/204800 ;;
    endless4) run_case "four never-ending 20 MiB messages beside 3 text floods and 3 quiet sockets of 200 KB messages, 40 s" 40 \
      "floods=4&flood=unfinished/20971520&also=3*texts/0/65536&quiets=3" bigticks/100/204800 ;;
    endlesslarge) run_case "two sockets of 8 MiB messages beside four never-ending 20 MiB messages and 3 quiet sockets of 200 KB messages, 40 s" 40 \
      "floods=2&flood=messages/0/8388608&also=4*unfinished/20971520&quiets=3" bigticks/100/204800 ;;
    ten600k) option=tolvan.webSocketMaxMessageBytes=1048576
      run_case "ten sockets of 600 KB messages back to back under a 1 MiB cap, 20 s" 20 "floods=10&flood=messages/0/614400" ;;
    four40m) run_case "four sockets of 40 MiB messages back to back, 300 ms spent on each message, 40 s" 40 \
      "floods=4&flood=messages/0/41943040&busy=300" ;;
    hoarders) option=tolvan.webSocketMaxMessageBytes=1048576
      run_case "a socket of 600 KB messages opened a second after two never-ending 1,048,000-byte messages under a 1 MiB cap, 20 s" 20 \
      "floods=1&flood=messages/0/614400@1000&also=2*unfinished/1048000" ;;
    endlessreconnect) run_case "sockets of a 300 KB and a 1 MiB message a second, opened again when closed, beside four never-ending 20 MiB messages, 22 s" 22 \
      "floods=4&flood=unfinished/20971520&also=1*bigticks/1000/307200!,1*bigticks/1000/1048576!" ;;
    unfinished150) run_case "150 unfinished 256 KiB final frames beside a 64 KiB text flood, 40 MiB messages and a quiet socket of 200 KB messages, 40 s" 40 \
      "floods=150&flood=unfinished/262144&also=1*texts/0/65536,1*messages/0/41943040" bigticks/100/204800 ;;
    forty2m) run_case "40 sockets of 2 MiB messages back to back, 30 s" 30 "floods=40&flood=messages/0/2097152" ;;
    fragments10) option=tolvan.webSocketMaxMessageBytes=1048576
      run_case "ten sockets of 600 KB messages in 64 KiB fragments under a 1 MiB cap, 20 s" 20 "floods=10&flood=fragmented/0/614400" ;;
    fragments4) run_case "four sockets of 40 MiB messages in 64 KiB fragments, 300 ms spent on each message, 40 s" 40 \
      "floods=4&flood=fragmented/0/41943040&busy=300" ;;
    mixed100|mixed100paused|mixed100pausedheavy)
      small="40*bigticks/100/1024,25*bigticks/1000/102400"
      p1m=paused/0/1048576/fragments/3000/8000/1 p20m=paused/0/20971520/fragments/3000/8000/2 p60m=paused/0/62914560/whole/3000/8000/3
      case $case in
        mixed100) run_case "100 sockets of mixed sizes: 1 KB texts every 100 ms, 100 KB texts a second, back to back 1 MiB and 20 MiB in fragments and 60 MiB whole, 60 s" 60 \
          "also=$small,15*fragmented/0/1048576,10*fragmented/0/20971520,10*messages/0/62914560" ;;
        mixed100paused) run_case "100 sockets of mixed sizes, 20 of 1 MiB and 5 of 20 MiB in fragments and 2 of 60 MiB whole paused 3-8 s in the middle of each message, beside 1 KB texts every 100 ms and 100 KB texts a second, 60 s" 60 \
          "also=48*bigticks/100/1024,25*bigticks/1000/102400,20*$p1m,5*$p20m,2*$p60m" ;;
        *) run_case "100 sockets of mixed sizes, 15 of 1 MiB and 10 of 20 MiB in fragments and 10 of 60 MiB whole paused 3-8 s in the middle of each message, beside 1 KB texts every 100 ms and 100 KB texts a second, 60 s" 60 \
          "also=$small,15*$p1m,10*$p20m,10*$p60m" ;;
      esac ;;
    paced1m) option=tolvan.webSocketMaxMessageBytes=1048576
      run_case "two sockets of 1,000,000-byte messages in 64 KiB fragments one every 300 ms beside one of whole 1,000,000-byte messages under a 1 MiB cap, 40 s" 40 \
        "floods=2&flood=paced/0/1000000/300&also=1*messages/0/1000000" ;;
    trio40m) run_case "two sockets of 40 MiB messages in 64 KiB fragments and one of 40 MiB messages sent whole, 45 s" 45 \
      "floods=2&flood=fragmented/0/41943040&also=1*messages/0/41943040" ;;
    announced60m|silent60m)
      honest="1*messages/0/41943040,1*fragmented/0/20971520,1*messages/0/1048576"
      if [ "$case" = announced60m ]; then
        run_case "two 60 MiB final frames trickled a byte every 5 s beside 40 MiB whole, 20 MiB fragmented and 1 MiB whole messages, 45 s" 45 \
          "floods=2&flood=hostile:trickled/62914560/1/5000&also=$honest"
      else
        run_case "ten 60 MiB final frames whose servers go silent after the header and a byte beside 40 MiB whole, 20 MiB fragmented and 1 MiB whole messages, 60 s" 60 \
          "floods=10&flood=hostile:trickled/62914560/1/0&also=$honest"
      fi ;;
    trickler) run_case "a message fed 10 bytes every 5 or 9 s and never ended beside ten sockets of 8 MiB messages in fragments, 1,000-byte texts in two fragments every 100 ms and two of 40 MiB messages sent whole, 45 s" 45 \
      "floods=1&flood=hostile:fed/10/5000/9000&also=10*fragmented/0/8388608,1*halfticks/100/1000,2*messages/0/41943040" ;;
    holders40m) run_case "two servers that hold 40 MiB of a message 9 s and end it and begin the next at once beside two sockets of 20 MiB messages in fragments, 45 s" 45 \
      "floods=2&flood=hostile:holding/41943040/9000&also=2*fragmented/0/20971520" ;;
    trickled256k) option=tolvan.webSocketMaxMessageBytes=1048576
      run_case "five 256 KiB final frames trickled a byte every 1.9 s beside 8 KiB and 100 KB texts every 100 ms under a 1 MiB cap, 45 s" 45 \
        "floods=5&flood=hostile:trickled/262144/1/1900&also=1*bigticks/100/8192,1*bigticks/100/102400" ;;
    broken20|broken40|broken80)
      count=${case#broken} half=$((${case#broken} / 2)) seconds=45
      [ "$count" = 80 ] && seconds=60
      run_case "$count sockets opened 2 s in, given 60 MiB of a message that then breaks (a close frame or a reserved opcode), beside 8 MiB whole and 20 MiB fragmented messages, $seconds s" $seconds \
        "floods=$half&flood=broken/$broken/close@2000&also=$half*broken/$broken/reserved@2000,1*messages/0/8388608,1*fragmented/0/20971520" \
        bigticks/100/204800 ;;
    silent20) run_case "20 sockets opened 2 s in, given 60 MiB of a message whose servers then fall silent, beside 8 MiB whole and 20 MiB fragmented messages, 60 s" 60 \
        "floods=20&flood=broken/$broken/silent@2000&also=1*messages/0/8388608,1*fragmented/0/20971520" \
        bigticks/100/204800 ;;
    pongkept4m|datakept4m|pongkept60m|datakept60m)
      with=data size=4194304
      case $case in pong*) with=pongs ;; esac
      case $case in *60m) size=$broken ;; esac
      run_case "three messages after 1,009 bytes, opened 2 s in, given $((size >> 20)) MiB and then $with every 7 s, never ended, beside 4 MiB whole and 1 MiB fragmented messages, 45 s" 45 \
        "floods=3&flood=hostile:kept/1009/$size/7000/$with@2000&also=1*messages/0/4194304,1*fragmented/0/1048576" ;;
    pacedlarge) run_case "two sockets of 40 MiB messages paused 7.5-7.9 s and a message given 32 MiB then 64 KiB every 7 s beside 40 MiB whole and 20 MiB fragmented messages, 45 s" 45 \
        "floods=2&flood=paused/0/41943040/whole/7500/7900/4&also=1*hostile:kept/0/33554432/7000/data,1*messages/0/41943040,1*fragmented/0/20971520" ;;
    *) echo "unknown case $case" >&2; exit 1 ;;
  esac
done
