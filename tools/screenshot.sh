#!/bin/bash
# Takes the screenshot that the AppStream metadata shows, help/screenshot-main-window.png:
# the real main window, started in a virtual display on a folder of four recordings of
# different kinds, as a file manager's "Open with" starts it. The metainfo gives the
# picture's width and height; tests/package/check.sh checks that they agree.
#   tools/screenshot.sh [bin dir]    (build-package/bin, made by tools/package.sh, by default)
set -eu
cd "$(dirname "$0")/.."
BIN=$(realpath "${1:-build-package/bin}")
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$BIN"
fi
. tests/e2e/drive.sh
export QT_QPA_PLATFORM=xcb

WORK=$(mktemp -d)
PID=
trap 'kill $PID 2>/dev/null || true; rm -rf "$WORK"' EXIT
export HOME=$WORK/home XDG_CONFIG_HOME=$WORK/home/.config XDG_RUNTIME_DIR=$WORK/runtime
ALBUM="$HOME/Music/Field Recordings"
mkdir -p "$ALBUM" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
sox -n -r 44100 -c 2 -b 16 "$WORK/tone.wav" synth 2 sine 440 gain -6
flac -s "$WORK/tone.wav" -o "$ALBUM/01 Harbour at dawn.flac"
cp "$WORK/tone.wav" "$ALBUM/02 Market square.wav"
oggenc -Q "$WORK/tone.wav" -o "$ALBUM/03 Rain on the roof.ogg"
sox "$WORK/tone.wav" "$ALBUM/04 Night train.aiff"

"$BIN/sorvane-mp3" "$ALBUM" & PID=$!
MAIN=$(wait_window '^Sorvane MP3$')
sleep 1.5
others=$(xdotool search --onlyvisible --name '.' 2>/dev/null | grep -vx "$MAIN" || true)
[ -z "$others" ] || { echo "a box came up: $(xdotool getwindowname "$others")" >&2; exit 1; }
import -window "$MAIN" -strip "$WORK/shot.png"
keys "$MAIN" alt+q
wait $PID
PID=
mv "$WORK/shot.png" help/screenshot-main-window.png
echo "help/screenshot-main-window.png: $(identify -format '%wx%h' help/screenshot-main-window.png)"
