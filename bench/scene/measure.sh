#!/usr/bin/env bash
# measure.sh [RUNS] -- NAME COMMAND... [-- NAME COMMAND...]: runs each command
# under a private X server (800 x 600, with a window manager), the commands
# taking turns, RUNS times each (default 3), and prints per run and as medians:
#   first-ms   start to the first frame shown (the screen's middle row lit)
#   cpu/s      CPU seconds per second of play, over PLAY seconds after a
#              second of warm-up
#   updates/s  screen updates per second (shared-memory image puts, counted
#              with an uprobe when perf can place one; else "-")
#   ms/update  CPU per screen update
#   peak-MiB   peak resident memory
#   threads    threads at the end of the play
# Needs Xvfb, openbox and a C compiler; PLAY (default 5) sets the seconds.
# ANY_FIRST=1 counts the first frame of any colour (on a white root window)
# instead of the first lit one: what the engine shows before a start script
# that waits draws anything.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
runs=3
if [[ ${1:-} =~ ^[0-9]+$ ]]; then runs=$1; shift; fi
[[ ${1:-} == -- ]] && shift
play=${PLAY:-5}
work=$(mktemp -d)
trap 'kill $wm $xvfb 2>/dev/null || true; rm -rf "$work"' EXIT
cc -O2 -o "$work/first_frame" "$here/first_frame.c" -lX11

for n in $(seq 70 99); do [[ -e /tmp/.X11-unix/X$n || -e /tmp/.X$n-lock ]] || break; done
export DISPLAY=:$n
root=-br
if [[ ${ANY_FIRST:-0} == 1 ]]; then root=-wr; export FIRST_FRAME_ON_WHITE=1; fi
Xvfb "$DISPLAY" -screen 0 800x600x24 "$root" -nolisten tcp > /dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do [[ -e /tmp/.X11-unix/X$n ]] && break; sleep 0.05; done
openbox > /dev/null 2>&1 &
wm=$!
sleep 1

# The engines: names and command lines split at "--".
names=() cmds=()
cur=()
flush() { if ((${#cur[@]})); then names+=("${cur[0]}"); cmds+=("$(printf '%q ' "${cur[@]:1}")"); fi; cur=(); }
for a in "$@"; do if [[ $a == -- ]]; then flush; else cur+=("$a"); fi; done
flush

probe=""
xext=$(ldconfig -p | awk '/libXext.so.6 /{print $NF; exit}')
if command -v perf > /dev/null && [[ -n $xext ]] && perf probe -q -x "$xext" XShmPutImage 2> /dev/null; then
  probe=probe_libXext:XShmPutImage
elif perf probe -l 2> /dev/null | grep -c probe_libXext:XShmPutImage > /dev/null; then
  probe=probe_libXext:XShmPutImage
fi

ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
hz=$(getconf CLK_TCK)
declare -A res
for r in $(seq "$runs"); do
  for i in "${!names[@]}"; do
    out=$(eval "\"$work/first_frame\" ${cmds[$i]}" 2> "$work/err-$i.txt" < /dev/null) || { cat "$work/err-$i.txt"; exit 1; }
    pid=${out%% *} first=${out##* }
    sleep 1
    t0=$(ticks "$pid")
    s0=$(date +%s.%N)
    if [[ -n $probe ]]; then
      puts=$(perf stat -x, -e "$probe" -p "$pid" sleep "$play" 2>&1 | awk -F, '/XShmPutImage/{print $1}')
    else
      sleep "$play"
      puts=-
    fi
    s1=$(date +%s.%N)
    t1=$(ticks "$pid")
    peak=$(awk '/VmHWM/{printf "%.1f", $2 / 1024}' "/proc/$pid/status")
    threads=$(awk '/Threads/{print $2}' "/proc/$pid/status")
    kill "$pid"
    for _ in $(seq 100); do kill -0 "$pid" 2> /dev/null || break; sleep 0.05; done
    kill -9 "$pid" 2> /dev/null || true
    wait "$pid" 2> /dev/null || true
    cpu=$(echo "($t1 - $t0) / $hz / ($s1 - $s0)" | bc -l)
    ups=- msu=-
    if [[ $puts =~ ^[0-9]+$ ]]; then
      ups=$(echo "$puts / ($s1 - $s0)" | bc -l)
      msu=$(echo "($t1 - $t0) / $hz * 1000 / $puts" | bc -l)
    fi
    line=$(printf '%-12s run %d: first-ms %7.1f  cpu/s %.3f  updates/s %5.1f  ms/update %6.2f  peak-MiB %6.1f  threads %s' \
      "${names[$i]}" "$r" "$first" "$cpu" "${ups/-/0}" "${msu/-/0}" "$peak" "$threads")
    echo "$line"
    res[$i]+="$first $cpu ${ups/-/0} ${msu/-/0} $peak $threads"$'\n'
  done
done
echo "medians of $runs:"
for i in "${!names[@]}"; do
  printf '%s' "${res[$i]}" | awk -v name="${names[$i]}" '
    { for (c = 1; c <= 6; ++c) v[c, NR] = $c }
    END {
      n = NR
      for (c = 1; c <= 6; ++c) {
        for (a = 1; a <= n; ++a) s[a] = v[c, a]
        for (a = 1; a <= n; ++a) for (b = a + 1; b <= n; ++b) if (s[b] + 0 < s[a] + 0) { t = s[a]; s[a] = s[b]; s[b] = t }
        m[c] = s[int((n + 1) / 2)]
      }
      printf "%-12s first-ms %7.1f  cpu/s %.3f  updates/s %5.1f  ms/update %6.2f  peak-MiB %6.1f  threads %d\n", name, m[1], m[2], m[3], m[4], m[5], m[6]
    }'
done
