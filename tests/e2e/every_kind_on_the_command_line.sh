#!/bin/bash
# End to end: the real program started with three kinds of recording on its command
# line, a 24-bit stereo WAVE_FORMAT_EXTENSIBLE file written by sox, a 24-bit mono FLAC
# file written by flac and an Ogg Vorbis file written by oggenc. All three are listed
# without a box, the batch started through the window encodes them and ends with the
# summary that counts three; the WAVE's and the FLAC's MP3 files equal what lame writes
# for the same file and settings, and the Ogg's MP3 decodes to the Ogg's length.
#   every_kind_on_the_command_line.sh <bin dir> [screenshot dir]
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
mkdir -p "$WORK/in" "$WORK/out" "$WORK/src"

shot() {
  if [ -n "$SHOTS" ]; then import -window root "$SHOTS/$1.png"; fi
}

# Tones in each channel under noise, so that every bit of the deeper samples carries sound.
# sox writes "wav" deeper than 16 bits as WAVE_FORMAT_EXTENSIBLE.
synth() {  # file type rate channels bits seconds
  sox -n -r "$3" -c "$4" -b "$5" --comment "" -t "$2" "$1" synth "$6" sine 440 sine 660 synth "$6" whitenoise amod 0.02 gain -3
}
synth "$WORK/in/wide.wav" wav 48000 2 24 3.2
synth "$WORK/src/voice.aiff" aiff 44100 1 24 2.6
flac -s -f "$WORK/src/voice.aiff" -o "$WORK/in/field recording.flac"
synth "$WORK/src/talk.wav" wav 44100 2 16 3.5
oggenc -Q -q 3 "$WORK/src/talk.wav" -o "$WORK/in/talk.ogg"
format=$(od -An -tx1 -j20 -N2 "$WORK/in/wide.wav" | tr -d ' ')
[ "$format" = feff ] || { echo "sox wrote format tag $format, not WAVE_FORMAT_EXTENSIBLE" >&2; exit 1; }
write_settings 128 "$WORK/out" "$WORK/"

"$BIN/sorvane-mp3" "$WORK/in/wide.wav" "$WORK/in/field recording.flac" "$WORK/in/talk.ogg" & PID=$!
MAIN=$(wait_window '^Sorvane MP3$')
sleep 1
others=$(xdotool search --onlyvisible --name '.' 2>/dev/null | grep -vx "$MAIN" || true)
if [ -n "$others" ]; then echo "a box came up: $(xdotool getwindowname "$others")" >&2; exit 1; fi
shot listed

keys "$MAIN" alt+e
SUMMARY=$(wait_window '^Encoding summary$')
sleep 0.3
shot summary
# The box's text cannot be read from outside the program; what it says follows from what
# is seen: a box raised for an entry stops the run before the summary (and leaves the
# summary out), none of the outputs existed, and nothing aborted the run, so the summary
# is "Done.\r3 files have been encoded successfully.\r" once the three MP3 files are there.
errors=$(xdotool search --onlyvisible --name '^Sorvane MP3.*Error' 2>/dev/null || true)
[ -z "$errors" ] || { echo "an error box came up: $(xdotool getwindowname $errors)" >&2; exit 1; }
answer_summary_and_quit "$SUMMARY" "$MAIN" $PID

status=0
# The settings: 128 kbit/s, no info frame, not marked original; the rate kept.
same_as_lame_for() {  # input-file mp3-name lame-options...
  local in=$1 mp3=$2; shift 2
  lame --silent "$@" "$in" "$WORK/lame.mp3"
  cmp "$WORK/out/$mp3" "$WORK/lame.mp3" || { echo "$mp3 differs from lame's" >&2; status=1; }
}
same_as_lame_for "$WORK/in/wide.wav" wide.mp3 -m s -o --resample 48 -b 128 -t
same_as_lame_for "$WORK/in/field recording.flac" "field recording.mp3" -m m -o --resample 44.1 -b 128 -t

# Lossy samples are not lame's to compare: the MP3 holds the Ogg's length, give or take
# the encoder's delay and last frame (within a tenth of a second).
samples() {  # file: its length in samples at 44.1 kHz
  echo $(( $(ffmpeg -v error -i "$1" -f s16le -ac 1 -ar 44100 - | wc -c) / 2 ))
}
if [ -s "$WORK/out/talk.mp3" ]; then
  ogg=$(samples "$WORK/in/talk.ogg")
  mp3=$(samples "$WORK/out/talk.mp3")
  if [ "$ogg" -lt 150000 ] || [ $(( mp3 - ogg )) -gt 4410 ] || [ $(( ogg - mp3 )) -gt 4410 ]; then
    echo "talk.mp3 decodes to $mp3 samples, the Ogg to $ogg" >&2; status=1
  fi
else
  echo "talk.mp3 was not written" >&2; status=1
fi
[ $status -eq 0 ] && echo "end to end: a 24-bit WAVE, a FLAC and an Ogg Vorbis file listed and encoded"
exit $status
