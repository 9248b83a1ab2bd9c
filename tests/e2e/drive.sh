# Sourced by the scripts that drive the real program in a virtual display with xdotool.

# Writes the settings file as a person left them: defaults but for the bit rate
# (kbit/s), the output folder and the folder the add dialog opens in (with its "/").
write_settings() {  # bitrate output-dir add-dialog-dir
  mkdir -p "$XDG_CONFIG_HOME/Tavrix-Software"
  printf 'REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Tavrix-Software\\Sorvane MP3]\n"Version"="1.10"\n"Private"=dword:00000000\n"Copyright"=dword:00000000\n"Original"=dword:00000000\n"ExistAction"=dword:00000000\n"Bitrate"=dword:%08x\n"OutputDir"="%s"\n"LastOpenDir"="%s"\n' \
    "$1" "$2" "$3" > "$XDG_CONFIG_HOME/Tavrix-Software/Sorvane MP3.reg"
}

# Prints the id of the first visible window whose name matches; waits up to the given
# tenths of a second (20 s by default).
wait_window() {  # name [tenths of a second]
  local tries=${2:-200}
  for _ in $(seq 1 "$tries"); do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1 || true)
    if [ -n "$id" ]; then echo "$id"; return 0; fi
    sleep 0.1
  done
  echo "window '$1' did not appear" >&2
  return 1
}

# Gives the window the keyboard focus and types the keys.
keys() {  # window keys...
  local w=$1; shift
  xdotool windowfocus --sync "$w" 2>/dev/null || true
  xdotool key --clearmodifiers --delay 50 "$@"
}

# Answers the summary box with Return, quits through the main window's alt+q and waits
# for the program (started in the background as the given process) to end.
answer_summary_and_quit() {  # summary-window main-window pid
  keys "$1" Return
  sleep 0.3
  keys "$2" alt+q
  for _ in $(seq 1 100); do kill -0 "$3" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$3" 2>/dev/null; then echo "the program did not quit" >&2; exit 1; fi
  wait "$3"
}

# Compares $WORK/out/NAME.mp3 with what lame writes for $WORK/in/NAME.wav with the given
# options; says so and answers 1 when they differ.
same_as_lame() {  # name lame-options...
  local n=$1; shift
  lame --silent "$@" "$WORK/in/$n.wav" "$WORK/$n.lame.mp3"
  cmp "$WORK/out/$n.mp3" "$WORK/$n.lame.mp3" || { echo "$n.mp3 differs from lame's" >&2; return 1; }
}

# Compares $WORK/out/MP3 with what lame writes in a UTF-8 locale for INPUT at the settings
# that write_settings leaves at 128 kbit/s (stereo, no info frame, not marked original,
# 44.1 kHz) with the given further options; says so and sets status=1 when they differ.
same_as_lame_at_128() {  # input mp3 lame-options...
  local in=$1 mp3=$2; shift 2
  LC_ALL=C.UTF-8 lame --silent -m s -o --resample 44.1 -b 128 -t "$@" "$in" "$WORK/lame.mp3"
  cmp "$WORK/out/$mp3" "$WORK/lame.mp3" || { echo "$mp3 differs from lame's" >&2; status=1; }
}
