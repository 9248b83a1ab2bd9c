#!/bin/bash
# End to end: twelve files through the real windows, of which two FLAC files are cut in
# half and one is damaged in its middle (all three fail as they are encoded) and one has
# its MP3 already (skipped by the setting "Skip"). With ErrorsInList on, no error box
# appears: the summary comes first, then the report, whose saved text names every file
# with its state; "Encode the failed files again" runs only the three. With it off, the
# same run shows the three boxes and then the summary.
#   errors_in_the_list.sh <bin dir> [screenshot dir]
set -eu
export QT_QPA_PLATFORM=xcb
BIN=$1
SHOTS=${2:-}
. "$(dirname "$0")/drive.sh"

if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
fi

WORK=$(mktemp -d)
trap 'kill $PID 2>/dev/null || true; rm -rf "$WORK"' EXIT
PID=
export XDG_CONFIG_HOME=$WORK/config
export ASAN_OPTIONS=detect_leaks=0
REG="$XDG_CONFIG_HOME/Tavrix-Software/Sorvane MP3.reg"

shot() {
  if [ -n "$SHOTS" ]; then import -window root "$SHOTS/$1.png"; fi
}
fail() { echo "$*" >&2; exit 1; }
# The names of the visible windows but the main window, one a line.
other_windows() {
  for w in $(xdotool search --onlyvisible --name '.' 2>/dev/null || true); do
    [ "$w" = "$MAIN" ] || xdotool getwindowname "$w"
  done
}
# Clicks at a place given from the window's bottom left corner.
click_from_bottom() {  # window x up
  eval "$(xdotool getwindowgeometry --shell "$1")"
  xdotool mousemove $((X + $2)) $((Y + HEIGHT - $3)) click 1
}

mkdir -p "$WORK/in" "$WORK/out"
FILES=()
for n in $(seq -f %02g 1 9); do
  ffmpeg -loglevel error -y -f lavfi -i "sine=frequency=$((300 + 20 * 10#$n)):duration=2:sample_rate=44100" -ac 2 \
    -c:a pcm_s16le "$WORK/in/t$n.wav"
  FILES+=("$WORK/in/t$n.wav")
done
for n in cut1 cut2 damaged; do
  ffmpeg -loglevel error -y -f lavfi -i "anoisesrc=duration=6:sample_rate=44100:amplitude=0.3" -ac 2 \
    -c:a flac "$WORK/in/$n.flac"
  FILES+=("$WORK/in/$n.flac")
done
size=$(stat -c %s "$WORK/in/cut1.flac")
truncate -s $((size / 2)) "$WORK/in/cut1.flac"
size=$(stat -c %s "$WORK/in/cut2.flac")
truncate -s $((size / 2)) "$WORK/in/cut2.flac"
# Zeros over the middle third of the frames.
size=$(stat -c %s "$WORK/in/damaged.flac")
dd if=/dev/zero of="$WORK/in/damaged.flac" bs=1 seek=$((size / 3)) count=$((size / 3)) conv=notrunc status=none

run_twelve() {  # errors-in-list 0|1
  rm -f "$WORK"/out/*.mp3
  echo "older" > "$WORK/out/t09.mp3"
  write_settings 128 "$WORK/out/" "/"
  printf '"ExistAction"=dword:00000001\n"ErrorsInList"=dword:%08x\n' "$1" >> "$REG"
  sed -i '0,/"ExistAction"=dword:00000000/{/"ExistAction"=dword:00000000/d}' "$REG"
  "$BIN/sorvane-mp3" "${FILES[@]}" & PID=$!
  MAIN=$(wait_window '^Sorvane MP3$')
  sleep 1
  keys "$MAIN" alt+e
}

# --- ErrorsInList on: no error box, the summary, then the report ---
run_twelve 1
SUMMARY=$(wait_window '^Encoding summary' 600)
boxes=$(other_windows | grep -v '^Encoding summary$' | grep -vx 'Progress' || true)
[ -z "$boxes" ] || fail "boxes besides the summary: $boxes"
shot errors-in-list-summary
keys "$SUMMARY" Return
REPORT=$(wait_window '^Encoding report$')
sleep 0.5
shot errors-in-list-report
click_from_bottom "$REPORT" 50 23
SAVE=$(wait_window '^Save the report')
sleep 0.5
keys "$SAVE" ctrl+a
xdotool type --delay 20 "$WORK/report.txt"
keys "$SAVE" Return
for _ in $(seq 1 50); do [ -s "$WORK/report.txt" ] && break; sleep 0.1; done
[ -s "$WORK/report.txt" ] || fail "the report was not saved"
head -n 1 "$WORK/report.txt" | grep -qx "$(printf 'File\tState\tReason\tOutput file\tTime (s)')" || fail "header: $(head -n 1 "$WORK/report.txt")"
[ "$(wc -l < "$WORK/report.txt")" -eq 13 ] || fail "report lines: $(wc -l < "$WORK/report.txt")"
[ "$(cut -f 2 "$WORK/report.txt" | grep -cx Done)" -eq 8 ] || fail "done: $(cat "$WORK/report.txt")"
[ "$(cut -f 2 "$WORK/report.txt" | grep -cx Failed)" -eq 3 ] || fail "failed: $(cat "$WORK/report.txt")"
[ "$(cut -f 2 "$WORK/report.txt" | grep -cx Skipped)" -eq 1 ] || fail "skipped: $(cat "$WORK/report.txt")"
for n in cut1 cut2 damaged; do
  grep -q "^$WORK/in/$n.flac	Failed	$WORK/in/$n.flac: " "$WORK/report.txt" || fail "$n is not failed with its reason"
done
grep -q "^$WORK/in/t09.wav	Skipped	The output file exists.	$WORK/out/t09.mp3	$" "$WORK/report.txt" || fail "t09 is not skipped"

# Encoded again: only the three, each failing again; no box but the summary.
for n in cut1 cut2 damaged; do touch -d '2000-01-01' "$WORK/out/$n.mp3"; done
click_from_bottom "$REPORT" 185 23
SUMMARY=$(wait_window '^Encoding summary' 600)
shot errors-in-list-again
keys "$SUMMARY" Return
REPORT=$(wait_window '^Encoding report$')
for n in cut1 cut2 damaged; do
  [ "$(stat -c %Y "$WORK/out/$n.mp3")" -gt 946684800 ] || fail "$n.mp3 was not written again"
done
for n in $(seq -f %02g 1 8); do
  [ "$(stat -c %Y "$WORK/out/t$n.mp3")" -gt 946684800 ] || fail "t$n.mp3 is missing"
done
[ "$(cat "$WORK/out/t09.mp3")" = "older" ] || fail "t09.mp3 was written over"
keys "$REPORT" Escape
sleep 0.3
keys "$MAIN" alt+q
for _ in $(seq 1 100); do kill -0 "$PID" 2>/dev/null || break; sleep 0.1; done
wait "$PID"

# --- ErrorsInList off: the three boxes, then the summary; no report ---
run_twelve 0
errors=0
for _ in $(seq 1 4); do
  W=$(wait_window '^(Sorvane MP3 (- )?Error|Encoding summary)$' 600)
  name=$(xdotool getwindowname "$W")
  if [ "$name" = "Encoding summary" ]; then break; fi
  errors=$((errors + 1))
  sleep 0.3
  keys "$W" Return
  sleep 0.3
done
[ "$name" = "Encoding summary" ] || fail "no summary after the boxes"
[ $errors -eq 3 ] || fail "$errors error boxes, not 3"
shot boxes-summary
answer_summary_and_quit "$W" "$MAIN" $PID
echo "end to end: twelve files, three failed in the list without a box, the report saved, the three encoded again; three boxes with the setting off"
