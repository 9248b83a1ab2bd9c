#!/bin/bash
# End to end: the real program started with three recordings from three album folders,
# each with its own cover situation:
#   - a FLAC file holding a front cover, with another picture named cover.jpg beside it:
#     the held one goes with the music;
#   - a WAVE file tagged by ffmpeg (its track in IPRT) with only Folder.PNG beside it;
#   - a FLAC file holding only a BMP, with a text file named cover.jpg beside it: no
#     picture at all.
# The batch started through the window ends in the summary without a box, and each MP3
# equals what lame writes with --ti and the same texts.
#   covers_through_the_windows.sh <bin dir> [screenshot dir]
set -eu
export QT_QPA_PLATFORM=xcb
BIN=$1
SHOTS=${2:-}
. "$(dirname "$0")/drive.sh"
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
fi

WORK=$(mktemp -d)
PID=
trap 'kill $PID 2>/dev/null || true; rm -rf "$WORK"' EXIT
export XDG_CONFIG_HOME=$WORK/config
export ASAN_OPTIONS=detect_leaks=0
A="$WORK/Music/Harbour"
B="$WORK/Music/Market"
C="$WORK/Music/Rain"
mkdir -p "$A" "$B" "$C" "$WORK/out" "$WORK/src"

shot() {
  if [ -n "$SHOTS" ]; then import -window root "$SHOTS/$1.png"; fi
}
picture() {  # file source size
  ffmpeg -v error -y -f lavfi -i "$2=s=$3" -frames:v 1 "$1"
}
picture "$WORK/src/front.jpg" testsrc 600x600
picture "$A/cover.jpg" testsrc2 300x300
picture "$B/Folder.PNG" testsrc2 500x400
picture "$WORK/src/front.bmp" testsrc 32x32
echo "not a picture" > "$C/cover.jpg"
sox -n -r 44100 -c 2 -b 16 --comment "" "$WORK/src/tone.wav" synth 2.5 sine 440 sine 660 synth 2.5 whitenoise amod 0.02 gain -3

flac -s -f -T "TITLE=Harbour at Dawn" -T "ARTIST=The Band" --picture="3||||$WORK/src/front.jpg" \
  "$WORK/src/tone.wav" -o "$A/01 Harbour.flac"
ffmpeg -v error -y -i "$WORK/src/tone.wav" -metadata title=Market -metadata artist="The Band" -metadata track=2 \
  -c:a pcm_s16le "$B/02 Market.wav"
flac -s -f -T "TITLE=Rain" --picture="3|image/bmp||32x32x24|$WORK/src/front.bmp" \
  "$WORK/src/tone.wav" -o "$C/03 Rain.flac"

write_settings 128 "$WORK/out" "$WORK/"

"$BIN/sorvane-mp3" "$A/01 Harbour.flac" "$B/02 Market.wav" "$C/03 Rain.flac" & PID=$!
MAIN=$(wait_window '^Sorvane MP3$')
sleep 1
others=$(xdotool search --onlyvisible --name '.' 2>/dev/null | grep -vx "$MAIN" || true)
if [ -n "$others" ]; then echo "a box came up: $(xdotool getwindowname "$others")" >&2; exit 1; fi

keys "$MAIN" alt+e
SUMMARY=$(wait_window '^Encoding summary$')
sleep 0.3
shot covers-summary
errors=$(xdotool search --onlyvisible --name '^Sorvane MP3.*Error' 2>/dev/null || true)
[ -z "$errors" ] || { echo "an error box came up: $(xdotool getwindowname $errors)" >&2; exit 1; }
answer_summary_and_quit "$SUMMARY" "$MAIN" $PID

status=0
# The tags and pictures as the reader finds them.
same_as_lame_at_128 "$A/01 Harbour.flac" "01 Harbour.mp3" --ti "$WORK/src/front.jpg" --tt "Harbour at Dawn" --ta "The Band"
same_as_lame_at_128 "$B/02 Market.wav" "02 Market.mp3" --ti "$B/Folder.PNG" --tt Market --ta "The Band" --tn 2
same_as_lame_at_128 "$C/03 Rain.flac" "03 Rain.mp3" --tt Rain
[ $status -eq 0 ] && echo "end to end: each cover picture as lame --ti writes it, and none where there is none to carry"
exit $status
