#!/bin/bash
# A long batch through the real program, driven by keys in a virtual display like a
# person: COUNT short WAVE files are added through the add dialog (the folder typed, then
# every file selected with ctrl+a in its list), encoded with "&Encode", the summary is
# answered and the program quits. Every MP3 file must equal what the lame command line
# writes, and the program's memory is read from /proc after the first file, along the
# run and at the end: a leak per file would show as growth from file to file.
#
#   bench/long_batch.sh [bin dir] [count] [results dir]
#
# Use a Release build without sanitizers for the memory figures:
#   cmake -S . -B build-longbatch -DCMAKE_BUILD_TYPE=Release -DSORVANE_TESTS=OFF -DSORVANE_BENCH=OFF
#   cmake --build build-longbatch --target sorvane-mp3 bladeenc_dll -j2
#   bench/long_batch.sh build-longbatch/bin 200 /tmp/long-batch
# The results dir (optional) receives the screenshot of the summary box and the memory log.
set -eu
BIN=$(realpath "${1:-build-longbatch/bin}")
. "$(dirname "$0")/../tests/e2e/drive.sh"
COUNT=${2:-200}
RESULTS=${3:-}
SECONDS_PER_FILE=2
BITRATE=128
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
fi
for tool in xdotool ffmpeg lame import; do
  command -v $tool >/dev/null || { echo "$tool is needed (tools/install-deps.sh)" >&2; exit 2; }
done
[ -x "$BIN/sorvane-mp3" ] || { echo "no program at $BIN/sorvane-mp3" >&2; exit 2; }
[ -n "$RESULTS" ] && mkdir -p "$RESULTS"

WORK=$(mktemp -d)
PID=
trap '[ -n "$PID" ] && kill $PID 2>/dev/null; rm -rf "$WORK"' EXIT
export XDG_CONFIG_HOME=$WORK/config
export ASAN_OPTIONS=detect_leaks=0
mkdir -p "$WORK/in" "$WORK/out" "$WORK/oracle" "$XDG_CONFIG_HOME/Tavrix-Software"

name() { printf 'f%03d' "$1"; }

echo "generating $COUNT files of $SECONDS_PER_FILE s, 44.1 kHz stereo..."
for k in $(seq 1 "$COUNT"); do
  ffmpeg -loglevel error -y -f lavfi \
    -i "sine=frequency=$((200 + 3 * k)):duration=$SECONDS_PER_FILE:sample_rate=44100" -ac 2 \
    -fflags +bitexact -flags:a +bitexact -c:a pcm_s16le "$WORK/in/$(name "$k").wav"
done

# Settings as a person left them: the bit rate, the output folder, and the add dialog
# opening one level above the WAVE files.
write_settings "$BITRATE" "$WORK/out" "$WORK/"

memory() {  # "VmRSS VmHWM" of the program, in kB
  awk '/^VmRSS:/ {r=$2} /^VmHWM:/ {h=$2} END {print r, h}' "/proc/$PID/status"
}

"$BIN/sorvane-mp3" & PID=$!
MAIN=$(wait_window '^Sorvane MP3$')
sleep 0.5
read -r RSS_START HWM_START < <(memory)

keys "$MAIN" alt+d
DLG=$(wait_window '^Add file\(s\)$')
sleep 0.3
xdotool windowfocus --sync "$DLG" 2>/dev/null || true
xdotool type --delay 20 "$WORK/in/"
keys "$DLG" Return
sleep 2  # the dialog lists the folder
# From the name box back to the list, select every file there, and open them.
keys "$DLG" shift+Tab ctrl+a
sleep 0.5
keys "$DLG" Return
for _ in $(seq 1 600); do  # each added file is checked: wait for the dialog to go
  xdotool search --onlyvisible --name '^Add file\(s\)$' >/dev/null 2>&1 || break
  sleep 0.1
done
sleep 1
read -r RSS_LISTED HWM_LISTED < <(memory)

keys "$MAIN" alt+e
START=$(date +%s.%N)
# Memory along the run: when file k+1 appears, file k is done.
LOG=$WORK/memory.log
echo "files_done rss_kB hwm_kB" > "$LOG"
SAMPLES=$( (echo 1; seq 25 25 $((COUNT - 1)); echo $((COUNT - 1))) | sort -nu)
for k in $SAMPLES; do
  [ "$k" -ge 1 ] && [ "$k" -lt "$COUNT" ] || continue
  next=$WORK/out/$(name $((k + 1))).mp3
  while [ ! -e "$next" ] && kill -0 $PID 2>/dev/null; do sleep 0.005; done
  echo "$k $(memory)" >> "$LOG"
done
SUMMARY=$(wait_window '^Encoding summary$' 6000)
END=$(date +%s.%N)
read -r RSS_END HWM_END < <(memory)
echo "$COUNT $RSS_END $HWM_END" >> "$LOG"
sleep 0.3
if [ -n "$RESULTS" ]; then
  import -window root "$RESULTS/summary.png"
  cp "$LOG" "$RESULTS/memory.log"
fi
keys "$SUMMARY" Return
sleep 0.5
read -r RSS_IDLE HWM_IDLE < <(memory)
keys "$MAIN" alt+q
for _ in $(seq 1 100); do kill -0 $PID 2>/dev/null || break; sleep 0.1; done
if kill -0 $PID 2>/dev/null; then echo "the program did not quit" >&2; exit 1; fi
wait $PID
PID=

echo "checking every output against lame..."
status=0
written=$(find "$WORK/out" -name '*.mp3' | wc -l)
[ "$written" -eq "$COUNT" ] || { echo "$written outputs for $COUNT inputs" >&2; status=1; }
seq 1 "$COUNT" | xargs -P 2 -I{} sh -c \
  'n=$(printf f%03d {}); lame --quiet -m s -o -t --resample 44.1 -b '"$BITRATE"' "'"$WORK"'/in/$n.wav" "'"$WORK"'/oracle/$n.mp3"'
differ=0
for k in $(seq 1 "$COUNT"); do
  n=$(name "$k")
  cmp -s "$WORK/out/$n.mp3" "$WORK/oracle/$n.mp3" || { echo "$n.mp3 differs from lame's" >&2; differ=$((differ + 1)); }
done
[ $differ -eq 0 ] || status=1

read -r RSS_FIRST HWM_FIRST < <(awk 'NR == 2 {print $2, $3}' "$LOG")
# The last file's sample before the summary box, which takes memory of its own.
read -r DONE_LAST RSS_LAST < <(awk -v n="$COUNT" '$1 != "files_done" && $1 < n {d = $1; r = $2} END {print d, r}' "$LOG")
mib() { awk -v k="$1" 'BEGIN {printf "%.1f MiB", k / 1024}'; }
echo
echo "long batch: $COUNT files of $SECONDS_PER_FILE s at $BITRATE kbit/s in $(awk -v a="$START" -v b="$END" 'BEGIN {printf "%.1f", b - a}') s"
echo "  outputs: $written written, $((COUNT - differ)) equal to lame's, $differ differ"
echo "  memory (VmRSS / VmHWM):"
echo "    at start-up          $(mib "$RSS_START") / $(mib "$HWM_START")"
echo "    with $COUNT files listed $(mib "$RSS_LISTED") / $(mib "$HWM_LISTED")"
echo "    after the first file $(mib "$RSS_FIRST") / $(mib "$HWM_FIRST")"
echo "    at the summary       $(mib "$RSS_END") / $(mib "$HWM_END")"
echo "    idle after the run   $(mib "$RSS_IDLE") / $(mib "$HWM_IDLE")"
if [ "$DONE_LAST" -gt 1 ]; then
  echo "  growth from file 1 to file $DONE_LAST: $(mib $((RSS_LAST - RSS_FIRST))) RSS,"\
       "$(awk -v d=$((RSS_LAST - RSS_FIRST)) -v n=$((DONE_LAST - 1)) 'BEGIN {printf "%.2f", d / n}') kB per file"
fi
echo "  growth from the first file to the summary box: $(mib $((RSS_END - RSS_FIRST))) RSS"
echo "  memory along the run (files done, VmRSS kB, VmHWM kB):"
sed 's/^/    /' "$LOG"
exit $status
