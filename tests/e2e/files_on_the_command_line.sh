#!/bin/bash
# End to end: the real program started as a file manager's "Open with" starts it, with
# three files of which the middle one is no WAVE file. It shows one box, titled with that
# file's name alone, lists the other two (they encode like lame's), and moves the add
# dialog's folder. The window system gets every title as the bare caption. --help prints
# the usage without a display and without touching the settings.
#   files_on_the_command_line.sh <bin dir> [screenshot dir]
set -eu
export QT_QPA_PLATFORM=xcb
BIN=$1
SHOTS=${2:-}
. "$(dirname "$0")/drive.sh"

WORK=$(mktemp -d)
trap 'kill $PID 2>/dev/null || true; rm -rf "$WORK"' EXIT
PID=
export XDG_CONFIG_HOME=$WORK/config
export ASAN_OPTIONS=detect_leaks=0
REG="$XDG_CONFIG_HOME/Tavrix-Software/Sorvane MP3.reg"

if [ -z "${DISPLAY:-}" ]; then
  usage=$(env -u WAYLAND_DISPLAY "$BIN/sorvane-mp3" --help)
  case "$usage" in
    "Usage: sorvane-mp3 [FILE...]"*) ;;
    *) echo "--help printed: $usage" >&2; exit 1 ;;
  esac
  if [ -e "$XDG_CONFIG_HOME" ]; then echo "--help touched the settings" >&2; exit 1; fi
  rm -rf "$WORK"
  exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
fi

shot() {
  if [ -n "$SHOTS" ]; then import -window root "$SHOTS/$1.png"; fi
}
# Fails unless the window system has exactly this title for the window.
title_is() {  # window title
  local got
  got=$(xdotool getwindowname "$1")
  if [ "$got" != "$2" ]; then echo "title '$got', expected '$2'" >&2; exit 1; fi
}

mkdir -p "$WORK/in" "$WORK/out"
for n in one three; do
  ffmpeg -loglevel error -y -f lavfi -i "sine=frequency=440:duration=2:sample_rate=44100" -ac 2 \
    -fflags +bitexact -flags:a +bitexact -c:a pcm_s16le "$WORK/in/$n.wav"
done
head -c 100 /dev/urandom > "$WORK/in/notwave.wav"
write_settings 128 "$WORK/out" "/"

# Started from the folder of the files, with relative names, as a shell would.
(cd "$WORK/in" && exec "$BIN/sorvane-mp3" one.wav notwave.wav three.wav) & PID=$!
MAIN=$(wait_window '^Sorvane MP3$')
BOX=$(wait_window '^notwave.wav')
sleep 0.3
shot refusal-box
title_is "$MAIN" "Sorvane MP3"
# The desktop finds the program by its window class and desktop entry name.
class=$(xprop -id "$MAIN" WM_CLASS)
[ "$class" = 'WM_CLASS(STRING) = "sorvane-mp3", "Sorvane MP3"' ] || { echo "window class: $class" >&2; exit 1; }
title_is "$BOX" "notwave.wav"
keys "$BOX" Return
sleep 1
others=$(xdotool search --onlyvisible --name '.' 2>/dev/null | grep -vx "$MAIN" || true)
if [ -n "$others" ]; then echo "more than one box: $(xdotool getwindowname "$others")" >&2; exit 1; fi
shot listed

for step in "alt+o Options alt+c" "alt+a About alt+o" "alt+i ID3.Editor alt+c" "alt+d Add.file Escape"; do
  set -- $step
  keys "$MAIN" "$1"
  W=$(wait_window "^$2")
  sleep 0.3
  case "$2" in
    Options) title_is "$W" "Options" ;;
    About) title_is "$W" "About" ;;
    ID3.Editor) title_is "$W" "ID3 Editor" ;;
    Add.file) shot add-dialog; title_is "$W" "Add file(s)" ;;
  esac
  keys "$W" "$3"
  sleep 0.3
done

keys "$MAIN" alt+e
SUMMARY=$(wait_window '^Encoding summary')
title_is "$SUMMARY" "Encoding summary"
answer_summary_and_quit "$SUMMARY" "$MAIN" $PID

status=0
for n in one three; do
  same_as_lame $n -m s -o -t --resample 44.1 -b 128 || status=1
done
[ ! -e "$WORK/out/notwave.mp3" ] || { echo "the refused file was listed" >&2; status=1; }
grep -qF "\"LastOpenDir\"=\"$WORK/in/\"" "$REG" || { echo "LastOpenDir did not move" >&2; status=1; }
[ $status -eq 0 ] && echo "end to end: started with three files, one box, two encoded, bare titles"
exit $status
