#!/bin/bash
# End to end: the real program in a virtual display, driven by keys like a person.
# Two WAVE files are added through the add dialog, encoded, the summary is answered and
# the program quits; the MP3 files must equal what the lame command line writes, and
# the settings file must hold what changed.
#   encode_through_the_windows.sh <bin dir> [screenshot dir]
set -eu
# A real window on the X display, whatever the caller chose for the other tests.
export QT_QPA_PLATFORM=xcb
BIN=$1
. "$(dirname "$0")/drive.sh"
SHOTS=${2:-}
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
fi

WORK=$(mktemp -d)
trap 'kill $PID 2>/dev/null || true; rm -rf "$WORK"' EXIT
export XDG_CONFIG_HOME=$WORK/config
export ASAN_OPTIONS=detect_leaks=0
mkdir -p "$WORK/in" "$WORK/out" "$XDG_CONFIG_HOME/Tavrix-Software"

# Longer files when screenshots are asked for, so that one is taken during the batch.
DURATION=4
[ -n "$SHOTS" ] && DURATION=60
for n in one two; do
  ffmpeg -loglevel error -y -f lavfi -i "sine=frequency=440:duration=$DURATION:sample_rate=44100" -ac 2 \
    -fflags +bitexact -flags:a +bitexact -c:a pcm_s16le "$WORK/in/$n.wav"
done

# Settings as a person left them: 128 kbit/s, output without its trailing "/", and the
# add dialog opening in the work folder, one level above the WAVE files.
write_settings 128 "$WORK/out" "$WORK/"

shot() {
  if [ -n "$SHOTS" ]; then import -window root "$SHOTS/$1.png"; fi
}

"$BIN/sorvane-mp3" & PID=$!
MAIN=$(wait_window '^Sorvane MP3$')
sleep 0.5
shot main-idle

keys "$MAIN" alt+d
DLG=$(wait_window '^Add file\(s\)$')
sleep 0.3
xdotool windowfocus --sync "$DLG" 2>/dev/null || true
xdotool type --delay 20 "$WORK/in/"
keys "$DLG" Return
sleep 0.5
xdotool type --delay 20 '"one.wav" "two.wav"'
keys "$DLG" Return
sleep 0.5

keys "$MAIN" alt+e
if [ -n "$SHOTS" ]; then sleep 1.5; shot during-batch; fi
SUMMARY=$(wait_window '^Encoding summary$')
shot summary
answer_summary_and_quit "$SUMMARY" "$MAIN" $PID

status=0
for n in one two; do
  same_as_lame $n -m s -o -t --resample 44.1 -b 128 || status=1
done
REG="$XDG_CONFIG_HOME/Tavrix-Software/Sorvane MP3.reg"
grep -qF "\"OutputDir\"=\"$WORK/out/\"" "$REG" || { echo "OutputDir not saved with its /" >&2; status=1; }
grep -qF "\"LastOpenDir\"=\"$WORK/in/\"" "$REG" || { echo "LastOpenDir not saved" >&2; status=1; }
grep -qF '"Bitrate"=dword:00000080' "$REG" || { echo "Bitrate changed" >&2; status=1; }
[ $status -eq 0 ] && echo "end to end: two files encoded like lame, settings saved"
exit $status
