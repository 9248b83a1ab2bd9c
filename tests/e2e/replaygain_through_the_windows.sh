#!/bin/bash
# End to end: ReplayGain with album gain, as a person sets it and runs it. The program is
# started on a folder of three recordings of one album and one recording of another folder
# added on its own; Encode makes four MP3 files whose TXXX frames hold loudgain's figures:
# each file's track gain and peak, the album's gain and peak in the three of the folder,
# and the lone file as an album of its own. The audio is what it is without ReplayGain.
#   replaygain_through_the_windows.sh <bin dir> [screenshot dir]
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
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir -p "$WORK/in/Road" "$WORK/in/lone" "$WORK/out" "$WORK/plain"
n=0
for spec in "pinknoise -6" "brownnoise -24" "whitenoise -15"; do
  n=$((n + 1))
  set -- $spec
  sox -n -r 44100 -c 2 -b 16 "$WORK/t.wav" synth 4 "$1" gain "$2"
  ffmpeg -v error -y -i "$WORK/t.wav" -c copy -metadata album="Road" -metadata title="Part $n" "$WORK/in/Road/0$n.wav"
done
sox -n -r 48000 -c 1 -b 16 "$WORK/in/lone/solo.wav" synth 4 sine 440 gain -20
write_settings 160 "$WORK/out" "/"
printf '"ReplayGain"=dword:00000002\n' >> "$REG"

"$BIN/sorvane-mp3" "$WORK/in/Road" "$WORK/in/lone/solo.wav" > "$WORK/program.log" 2>&1 & PID=$!
MAIN=$(wait_window '^Sorvane MP3$')
sleep 1
keys "$MAIN" alt+e
SUMMARY=$(wait_window '^Encoding summary$' 600) || fail "no summary"
sleep 0.3
shot summary
answer_summary_and_quit "$SUMMARY" "$MAIN" "$PID"
PID=
grep -q '"ReplayGain"=dword:00000002' "$REG" || fail "the setting was not kept"

# loudgain's figures: the album of the folder, the lone file alone.
album=("$WORK/out/01.mp3" "$WORK/out/02.mp3" "$WORK/out/03.mp3")
loudgain -q -s s -O -a "${album[@]}" > "$WORK/album.tsv"
loudgain -q -s s -O -a "$WORK/out/solo.mp3" > "$WORK/solo.tsv"
# The REPLAYGAIN_ texts of a file, as "NAME=VALUE" lines.
texts() { /usr/bin/python3 -c '
import sys
from mutagen.id3 import ID3
for f in ID3(sys.argv[1]).getall("TXXX"):
    if f.desc.startswith("REPLAYGAIN_"): print(f.desc + "=" + str(f.text[0]))' "$1"; }
value() { texts "$1" | sed -n "s/^$2=//p" | sed 's/ dB$//'; }
# Within 0.05 dB for gains and 0.5 % for peaks.
near() { awk -v a="$1" -v b="$2" -v kind="$3" 'BEGIN { d = a - b; if (d < 0) d = -d;
  exit !(kind == "gain" ? d <= 0.05 : d <= 0.005 * b) }'; }
check() {  # mp3 tsv-file row-name
  local mp3=$1 tsv=$2 row=$3 kind
  local line; line=$(awk -F'\t' -v r="$row" '$1 == r' "$tsv")
  [ -n "$line" ] || fail "loudgain has no row $row"
  local gain peak; gain=$(echo "$line" | cut -f9 | cut -d' ' -f1); peak=$(echo "$line" | cut -f4)
  kind=${4:-TRACK}
  near "$(value "$mp3" "REPLAYGAIN_${kind}_GAIN")" "$gain" gain || fail "$(basename "$mp3") ${kind} gain $(value "$mp3" "REPLAYGAIN_${kind}_GAIN"), loudgain $gain"
  near "$(value "$mp3" "REPLAYGAIN_${kind}_PEAK")" "$peak" peak || fail "$(basename "$mp3") ${kind} peak $(value "$mp3" "REPLAYGAIN_${kind}_PEAK"), loudgain $peak"
}
for mp3 in "${album[@]}"; do
  [ "$(texts "$mp3" | wc -l)" -eq 4 ] || fail "$(basename "$mp3") holds: $(texts "$mp3")"
  check "$mp3" "$WORK/album.tsv" "$mp3"
  check "$mp3" "$WORK/album.tsv" Album ALBUM
done
check "$WORK/out/solo.mp3" "$WORK/solo.tsv" "$WORK/out/solo.mp3"
check "$WORK/out/solo.mp3" "$WORK/solo.tsv" Album ALBUM
# The title went with the tags, and the audio is lame's: the bytes after the ID3v2 tag.
/usr/bin/python3 -c 'import sys; from mutagen.id3 import ID3; assert str(ID3(sys.argv[1])["TIT2"]) == "Part 2"' "$WORK/out/02.mp3" \
  || fail "02.mp3 lost its title"
lame --silent -m s -o -t --resample 44.1 -b 160 --tt "Part 2" --tl Road "$WORK/in/Road/02.wav" "$WORK/plain/02.mp3"
tail_of() { /usr/bin/python3 -c '
import sys
b = open(sys.argv[1], "rb").read()
n = ((b[6] & 127) << 21 | (b[7] & 127) << 14 | (b[8] & 127) << 7 | (b[9] & 127)) + 10 if b[:3] == b"ID3" else 0
sys.stdout.buffer.write(b[n:])' "$1"; }
cmp <(tail_of "$WORK/out/02.mp3") <(tail_of "$WORK/plain/02.mp3") || fail "02.mp3's audio is not lame's"
echo "replaygain: 4 files, album of 3 and album of 1, loudgain's figures"
