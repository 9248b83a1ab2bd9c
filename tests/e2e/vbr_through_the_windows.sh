#!/bin/bash
# End to end: settings left at VBR quality 2 with two files at once; the real program,
# started with a stereo and a mono file, encodes them in a virtual display, driven by
# keys. Each MP3 file must equal what `lame -V 2` writes, decode to exactly the samples
# of its WAVE file, and the settings must keep the quality.
#   vbr_through_the_windows.sh <bin dir>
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
mkdir -p "$WORK/in" "$WORK/out"

ffmpeg -loglevel error -y -f lavfi -i "sine=frequency=440:duration=3.3:sample_rate=48000" -ac 2 \
  -fflags +bitexact -flags:a +bitexact -c:a pcm_s16le "$WORK/in/stereo.wav"
ffmpeg -loglevel error -y -f lavfi -i "sine=frequency=660:duration=2.7:sample_rate=32000" -ac 1 \
  -fflags +bitexact -flags:a +bitexact -c:a pcm_s16le "$WORK/in/mono.wav"
write_settings 128 "$WORK/out" "$WORK/"
printf '"Threads"=dword:00000002\n"Vbr"=dword:00000002\n' >> "$REG"

(cd "$WORK/in" && exec "$BIN/sorvane-mp3" stereo.wav mono.wav) & PID=$!
MAIN=$(wait_window '^Sorvane MP3$')
sleep 0.3
keys "$MAIN" alt+e
SUMMARY=$(wait_window '^Encoding summary')
answer_summary_and_quit "$SUMMARY" "$MAIN" $PID

# name, lame's mode, kHz, samples (one of each channel)
for file in "stereo s 48 158400" "mono m 32 86400"; do
  set -- $file
  same_as_lame "$1" -m "$2" -o --resample "$3" -V 2
  channels=2; [ "$2" = m ] && channels=1
  decoded=$(( $(mpg123 -q -s "$WORK/out/$1.mp3" | wc -c) / (2 * channels) ))
  if [ "$decoded" != "$4" ]; then echo "$1.mp3 decodes to $decoded samples, not $4" >&2; exit 1; fi
done
grep -qx '"Vbr"=dword:00000002' "$REG" || { echo "the settings lost the quality" >&2; exit 1; }
echo "VBR files equal lame's and decode to every sample"
