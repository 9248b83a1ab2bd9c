#!/bin/bash
# End to end: `sorvane-mp3 --encode` run with no display at all (no DISPLAY, no
# WAYLAND_DISPLAY, no session bus, no platform named) over a folder tree that holds a
# recording of every kind of file the program reads, and the window started on the same
# folder with the same settings file. Checks:
#  - each MP3 file of the command equals the window's for the same input, and for the
#    inputs of integer samples equals what lame writes for the same samples;
#  - standard error, which is a file here, holds one line per ended file ("done: IN -> OUT"),
#    the refused input named with its reason, the failed one with its reason, and the
#    counts last; standard output stays empty; the exit status is 1;
#  - the settings file is read and never written, and nothing else is made beside it;
#  - run again with --exists skip, every good input is skipped and its MP3 left as it was;
#  - SIGTERM during a run ends it with status 143 and says so on the last line.
#   encode_without_a_display.sh <bin dir>
set -eu
export QT_QPA_PLATFORM=xcb
BIN=$1
. "$(dirname "$0")/drive.sh"
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
fi

WORK=$(mktemp -d)
PID=
trap 'kill $PID 2>/dev/null || true; rm -rf "$WORK"' EXIT
export XDG_CONFIG_HOME=$WORK/config
export ASAN_OPTIONS=detect_leaks=0
REG="$XDG_CONFIG_HOME/Tavrix-Software/Sorvane MP3.reg"
MUSIC=$WORK/music
FAULTY=$WORK/faulty
mkdir -p "$MUSIC/more" "$FAULTY" "$WORK/src" "$WORK/out" "$WORK/win" "$WORK/long" "$WORK/term"
status=0
fail() { echo "FAIL: $*" >&2; status=1; }

# The command as a cron job or a service starts it: nothing of a desktop session.
HEADLESS=(env -u DISPLAY -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS -u QT_QPA_PLATFORM "$BIN/sorvane-mp3" --encode)

# Tones under noise, so that every bit of the deeper samples carries sound.
synth() {  # file rate channels bits seconds
  sox -n -r "$2" -c "$3" -b "$4" --comment "" "$1" synth "$5" sine 440 sine 660 synth "$5" whitenoise amod 0.02 gain -3
}
TONE=$WORK/src/tone.wav
synth "$TONE" 44100 2 16 1
synth "$WORK/src/voice.wav" 44100 1 16 1.2
# ffmpeg's own tags (its name as the encoder) left out, so that no tag reaches the MP3.
ff() {  # output ffmpeg-options...
  local out=$1; shift
  ffmpeg -v error -y -i "$TONE" -map_metadata -1 -fflags +bitexact -flags:a +bitexact "$@" "$out"
}
cp "$TONE" "$MUSIC/wave.wav"
synth "$MUSIC/wide.wav" 48000 2 24 1
sox "$WORK/src/voice.wav" "$MUSIC/voice.aiff"
sox "$TONE" -t w64 "$MUSIC/wave64.w64"
ff "$MUSIC/rf64.wav" -rf64 always
ff "$MUSIC/caf.caf" -c:a pcm_s16be -f caf
ff "$MUSIC/aac.m4a" -c:a aac
ff "$MUSIC/alac.m4a" -c:a alac
ff "$MUSIC/layer2.mp2" -c:a mp2
lame --quiet "$TONE" "$MUSIC/song.mp3"
ff "$MUSIC/pack.wv"
ff "$MUSIC/true.tta"
ff "$MUSIC/windows.wma"
ff "$MUSIC/dolby.ac3"
flac -s -f "$TONE" -o "$MUSIC/more/album.flac"
oggenc -Q "$TONE" -o "$MUSIC/more/vorbis.ogg"
opusenc --quiet "$TONE" "$MUSIC/more/opus.opus"
ff "$MUSIC/more/lossy.mka"
ff "$MUSIC/more/talk.webm" -c:a libopus
ffmpeg -v error -y -f lavfi -i testsrc=s=64x48:d=1 -i "$TONE" -map_metadata -1 -c:v mpeg4 "$MUSIC/more/film.avi"
[ "$(head -c 4 "$MUSIC/rf64.wav")" = RF64 ] || { echo "ffmpeg wrote no RF64 file" >&2; exit 1; }
GOOD=$(cd "$MUSIC" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
N=$(echo "$GOOD" | wc -l)
# A text named .wav, refused when it is added; a FLAC file cut in half, which fails as it
# is encoded.
yes "not a recording" | head -c 400 > "$FAULTY/junk.wav"
synth "$FAULTY/cut.flac" 44100 2 16 2
truncate -s $(( $(stat -c %s "$FAULTY/cut.flac") / 2 )) "$FAULTY/cut.flac"

write_settings 128 "$WORK/win" "$WORK/"
printf '"AddMp3InFolders"=dword:00000001\n' >> "$REG"
cp "$REG" "$WORK/settings-before.reg"
config_listing() { (cd "$XDG_CONFIG_HOME" && find . | LC_ALL=C sort); }
config_before=$(config_listing)

# --- The command -------------------------------------------------------------------------
set +e
"${HEADLESS[@]}" -o "$WORK/out" --mp3-in-folders "$MUSIC" "$FAULTY/junk.wav" "$FAULTY/cut.flac" \
  > "$WORK/stdout" 2> "$WORK/encode.err" < /dev/null
code=$?
set -e
[ $code -eq 1 ] || fail "exit status $code, not 1"
[ ! -s "$WORK/stdout" ] || fail "standard output holds: $(cat "$WORK/stdout")"
cmp -s "$REG" "$WORK/settings-before.reg" || fail "the settings file was written"
[ "$(config_listing)" = "$config_before" ] || fail "the config folder holds now: $(config_listing)"

# One line per ended file, then the counts.
mp3_of() { local b=${1##*/}; echo "${b%.*}.mp3"; }
expect_lines() {  # file state [reason]: one "STATE: IN -> OUT[: REASON]" line per good input
  local f
  for f in $GOOD; do
    grep -qxF "$2: $MUSIC/$f -> $WORK/out/$(mp3_of "$f")${3:+: $3}" "$1" || fail "no '$2' line for $f"
  done
}
expect_lines "$WORK/encode.err" "done"
grep -q "^failed: $FAULTY/cut.flac -> $WORK/out/cut.mp3: The samples end early" "$WORK/encode.err" ||
  fail "no failure told for cut.flac"
grep -q "^sorvane-mp3: $FAULTY/junk.wav: ." "$WORK/encode.err" || fail "no refusal told for junk.wav"
tail -n 1 "$WORK/encode.err" | grep -qE "^sorvane-mp3: $N encoded, 1 failed, 1 refused in [0-9]+:[0-9]{2}$" ||
  fail "last line: $(tail -n 1 "$WORK/encode.err")"
[ "$(wc -l < "$WORK/encode.err")" -eq $((N + 3)) ] || fail "standard error holds more than a line per file"
# The failed file keeps what was encoded before its samples ended.
written=$(cd "$WORK/out" && ls | LC_ALL=C sort)
expected=$( (for f in $GOOD; do mp3_of "$f"; done; echo cut.mp3) | LC_ALL=C sort)
[ "$written" = "$expected" ] || fail "the command wrote: $(echo $written)"

# --- The window, over the good files only ------------------------------------------------
# The two faulty files are left out here: each would raise a box of its own in the window.
"$BIN/sorvane-mp3" "$MUSIC" & PID=$!
MAIN=$(wait_window '^Sorvane MP3$')
sleep 1.5
others=$(xdotool search --onlyvisible --name '.' 2>/dev/null | grep -vx "$MAIN" || true)
[ -z "$others" ] || { echo "a box came up: $(xdotool getwindowname "$others")" >&2; exit 1; }
keys "$MAIN" alt+e
SUMMARY=$(wait_window '^Encoding summary$' 600)
sleep 0.3
errors=$(xdotool search --onlyvisible --name '^Sorvane MP3.*Error' 2>/dev/null || true)
[ -z "$errors" ] || { echo "an error box came up: $(xdotool getwindowname $errors)" >&2; exit 1; }
answer_summary_and_quit "$SUMMARY" "$MAIN" $PID
PID=

for f in $GOOD; do
  m=$(mp3_of "$f")
  if [ ! -s "$WORK/win/$m" ]; then fail "the window wrote no $m"; continue; fi
  cmp -s "$WORK/out/$m" "$WORK/win/$m" || fail "$m of the command differs from the window's"
done
# The integer samples as lame encodes them (each from the samples it was made of).
same_as_lame_at_128 "$TONE" wave.mp3
same_as_lame_at_128 "$MUSIC/wide.wav" wide.mp3 --resample 48
same_as_lame_at_128 "$WORK/src/voice.wav" voice.mp3 -m m
for m in wave64 rf64 caf alac pack true album; do
  same_as_lame_at_128 "$TONE" $m.mp3
done

# --- Again, with --exists skip -------------------------------------------------------------
# Without the cut file's MP3, so that it fails again rather than being skipped.
rm "$WORK/out/cut.mp3"
good_sums() { for f in $GOOD; do md5sum "$WORK/out/$(mp3_of "$f")"; done; }
sums=$(good_sums)
set +e
"${HEADLESS[@]}" -o "$WORK/out" --mp3-in-folders --exists skip "$MUSIC" "$FAULTY/junk.wav" "$FAULTY/cut.flac" \
  > "$WORK/stdout" 2> "$WORK/skip.err" < /dev/null
code=$?
set -e
[ $code -eq 1 ] || fail "--exists skip: exit status $code, not 1"
expect_lines "$WORK/skip.err" skipped "The output file exists."
! grep -q '^done:' "$WORK/skip.err" || fail "--exists skip encoded: $(grep '^done:' "$WORK/skip.err")"
grep -q "^failed: $FAULTY/cut.flac" "$WORK/skip.err" || fail "--exists skip: no failure told for cut.flac"
tail -n 1 "$WORK/skip.err" | grep -qE "^sorvane-mp3: 0 encoded, $N skipped, 1 failed, 1 refused in " ||
  fail "--exists skip: last line: $(tail -n 1 "$WORK/skip.err")"
[ "$(good_sums)" = "$sums" ] || fail "--exists skip changed an MP3 file"

# --- SIGTERM ---------------------------------------------------------------------------
# Long enough that the third file is not reached when the signal comes as the first begins.
for n in 1 2 3; do synth "$WORK/long/long$n.wav" 44100 2 16 60; done
"${HEADLESS[@]}" -j1 -o "$WORK/term" "$WORK/long" > /dev/null 2> "$WORK/term.err" < /dev/null & PID=$!
for _ in $(seq 1 200); do [ -z "$(ls -A "$WORK/term")" ] || break; sleep 0.05; done
kill -TERM $PID
set +e
wait $PID
code=$?
set -e
PID=
[ $code -eq 143 ] || fail "after SIGTERM: exit status $code, not 143"
tail -n 1 "$WORK/term.err" | grep -q "^sorvane-mp3: interrupted by SIGTERM" ||
  fail "after SIGTERM: last line: $(tail -n 1 "$WORK/term.err")"
grep -qxF "not reached: $WORK/long/long3.wav" "$WORK/term.err" || fail "after SIGTERM: the last file was reached"
grep -qxF "aborted: $WORK/long/long1.wav -> $WORK/term/long1.mp3" "$WORK/term.err" ||
  fail "after SIGTERM: the file being encoded was not told as aborted"

if [ $status -ne 0 ]; then
  for f in encode skip term; do echo "== standard error of the run '$f':"; cat "$WORK/$f.err" 2>/dev/null || true; done >&2
fi
[ $status -eq 0 ] && echo "end to end: $N kinds encoded without a display as the window encodes them"
exit $status
