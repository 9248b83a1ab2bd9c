#!/bin/bash
# End to end: the real program started with a folder tree on its command line and the
# file name pattern "{artist}/{album}/{track} {title}". Every recording under the folder is
# listed (a hidden file and a text file passed over, without a box), the batch started
# through the window writes the MP3 files into the tree the pattern makes under the output
# folder, and each equals what lame writes for the same file with the same tags.
#   folder_tree_with_a_pattern.sh <bin dir> [screenshot dir]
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
MUSIC=$WORK/Music
mkdir -p "$MUSIC/Band A/Roads" "$MUSIC/Band B/Live" "$MUSIC/.hidden" "$WORK/out" "$WORK/src"

shot() {
  if [ -n "$SHOTS" ]; then import -window root "$SHOTS/$1.png"; fi
}
synth() {  # file seconds
  sox -n -r 44100 -c 2 -b 16 --comment "" "$1" synth "$2" sine 440 sine 660 synth "$2" whitenoise amod 0.02 gain -3
}
synth "$WORK/src/a.wav" 1.4
synth "$WORK/src/b.wav" 1.1
# Two FLAC tracks of an album, named so that only numbers in order put 2 before 10.
flac -s -f -T "ARTIST=Band A" -T "ALBUM=Roads" -T "TRACKNUMBER=2" -T "TITLE=Second" \
  "$WORK/src/a.wav" -o "$MUSIC/Band A/Roads/2 - second.flac"
flac -s -f -T "ARTIST=Band A" -T "ALBUM=Roads" -T "TRACKNUMBER=10/12" -T "TITLE=Tenth: the end" \
  "$WORK/src/b.wav" -o "$MUSIC/Band A/Roads/10 - tenth.flac"
# A WAVE file tagged by ffmpeg, its track in an IPRT item, which TagLib reads.
ffmpeg -v error -y -i "$WORK/src/b.wav" -metadata title=Encore -metadata artist="Band B" \
  -metadata album=Live -metadata track=7 -c:a pcm_s16le "$MUSIC/Band B/Live/encore.wav"
cp "$WORK/src/a.wav" "$MUSIC/.hidden/skipped.wav"
echo "notes" > "$MUSIC/Band B/notes.txt"

write_settings 128 "$WORK/out" "$WORK/"
printf '"FileNamePattern"="{artist}/{album}/{track} {title}"\n' >> "$XDG_CONFIG_HOME/Tavrix-Software/Sorvane MP3.reg"

"$BIN/sorvane-mp3" "$MUSIC" & PID=$!
MAIN=$(wait_window '^Sorvane MP3$')
sleep 1.5
others=$(xdotool search --onlyvisible --name '.' 2>/dev/null | grep -vx "$MAIN" || true)
if [ -n "$others" ]; then echo "a box came up: $(xdotool getwindowname "$others")" >&2; exit 1; fi
shot folder-listed

keys "$MAIN" alt+e
SUMMARY=$(wait_window '^Encoding summary$')
sleep 0.3
shot folder-summary
errors=$(xdotool search --onlyvisible --name '^Sorvane MP3.*Error' 2>/dev/null || true)
[ -z "$errors" ] || { echo "an error box came up: $(xdotool getwindowname $errors)" >&2; exit 1; }
answer_summary_and_quit "$SUMMARY" "$MAIN" $PID

status=0
# Exactly the tree the pattern makes: ":" is no character of a file name on every system.
expected=$(printf '%s\n' "Band A/Roads/02 Second.mp3" "Band A/Roads/10 Tenth_ the end.mp3" "Band B/Live/07 Encore.mp3")
written=$(cd "$WORK/out" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
if [ "$written" != "$expected" ]; then
  echo "written:"; echo "$written"; echo "expected:"; echo "$expected"; status=1
fi >&2
# The tags as the reader finds them.
same_as_lame_at_128 "$MUSIC/Band A/Roads/2 - second.flac" "Band A/Roads/02 Second.mp3" \
  --tt Second --ta "Band A" --tl Roads --tn 2
same_as_lame_at_128 "$MUSIC/Band A/Roads/10 - tenth.flac" "Band A/Roads/10 Tenth_ the end.mp3" \
  --tt "Tenth: the end" --ta "Band A" --tl Roads --tn 10/12
same_as_lame_at_128 "$MUSIC/Band B/Live/encore.wav" "Band B/Live/07 Encore.mp3" --tt Encore --ta "Band B" --tl Live --tn 7
[ $status -eq 0 ] && echo "end to end: a folder tree encoded into the tree of the pattern, each file as lame writes it"
exit $status
