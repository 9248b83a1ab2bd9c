#!/bin/bash
# The Debian package as a user meets it. Builds it with tools/package.sh (or takes the
# one given) and checks:
#  - its name, version and dependencies: the project version, and in Depends exactly
#    the packages of the libraries that the program and its encoder library link, each
#    of which the copyright file names;
#  - its files: exactly the ones listed below, owned by root, with no
#    maintainer script and no configuration file (so that removing it leaves nothing);
#  - lintian: no error, and no warning but the ones named in LINTIAN_ACCEPTED below;
#  - the desktop entry, the AppStream metadata, the manual page and the icons validate,
#    and agree with the project on the version and the date of the release
#    (tests/package/validate.sh);
#  - each kind of recording the program takes, made here by sox, flac, oggenc, opusenc
#    and ffmpeg, is of a type the desktop entry names, so that file managers offer the
#    program for it;
#  - installed by dpkg into a scratch root (its own database, the system untouched) and
#    run from there by a user who is not root, with a home of its own and a virtual
#    display: --version prints the package's version; --encode, without a display,
#    encodes a recording into the folder given and leaves ~/.config alone; started with a
#    folder of those recordings, as a file manager starts it, it lists them all without a
#    box, encodes them into ~/Music (its default output folder), opens its help with F1
#    and keeps its settings in ~/.config;
#  - removed by dpkg, it leaves nothing behind but the user's settings and MP3 files.
#   tests/package/check.sh [sorvane-mp3_<version>_<arch>.deb]
# Run as root (as tools/test.sh is), the program runs as the user "nobody"; run as
# another user, as that user, with dpkg under fakeroot.
set -eu
[ -n "${BASH_VERSION:-}" ] || exec bash "$0" "$@"
SELF=$(realpath "$0")
cd "$(dirname "$SELF")/../.."
. tests/e2e/drive.sh

if [ -z "${DISPLAY:-}" ]; then
  sh tools/install-deps.sh
  if [ $# -eq 0 ]; then
    # The copy goes through the open stderr itself: reopening /dev/stderr would empty (or
    # write over) a log file that stderr names.
    DEB=$(set -o pipefail; sh tools/package.sh | tee >(cat >&2) | tail -n 1)
  else
    DEB=$(realpath "$1")
  fi
  exec xvfb-run -a -s "-screen 0 1024x768x24" bash "$SELF" "$DEB"
fi
DEB=$1

# Lintian's warnings that may stay, each named with its reason here; none at present.
# (Below warnings, lintian tells that "Psychadelic" is misspelt: it is the name of ID3v1
# genre 67 as the genre list spells it, and an experimental tag, executable-in-usr-lib:
# the program lies in /usr/lib/sorvane-mp3 beside its encoder library and help file,
# where it looks for them, with a link to it in /usr/bin.)
LINTIAN_ACCEPTED=""

WORK=$(mktemp -d)
PID=
trap 'kill $PID 2>/dev/null || true; rm -rf "$WORK"' EXIT
chmod 755 "$WORK"
status=0
fail() { echo "FAIL: $*" >&2; status=1; }

VERSION=$(sed -n 's/^project(SorvaneMP3 VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
ARCH=$(dpkg --print-architecture)
[ -n "$VERSION" ] || { echo "no project version in CMakeLists.txt" >&2; exit 1; }

# --- Name, version, dependencies -------------------------------------------------------
echo "== $DEB"
dpkg-deb --info "$DEB"
[ "$(basename "$DEB")" = "sorvane-mp3_${VERSION}_${ARCH}.deb" ] || fail "file name $(basename "$DEB")"
[ "$(dpkg-deb -f "$DEB" Package)" = sorvane-mp3 ] || fail "package name"
[ "$(dpkg-deb -f "$DEB" Version)" = "$VERSION" ] || fail "version $(dpkg-deb -f "$DEB" Version), not $VERSION"
[ "$(dpkg-deb -f "$DEB" Architecture)" = "$ARCH" ] || fail "architecture"
DEPENDS=$(dpkg-deb -f "$DEB" Depends)
grep -qF "apt-get install ./out/sorvane-mp3_${VERSION}_${ARCH}.deb" README.md ||
  fail "README.md does not tell how to install this package"
# The control archive holds the control file and the checksums only: no script runs at
# install or removal, and no file is kept as a configuration file.
control=$(dpkg-deb --ctrl-tarfile "$DEB" | tar -t | sed 's|^\./||' | grep -v '^$' | sort | tr '\n' ' ')
[ "$control" = "control md5sums " ] || fail "control archive holds: $control"

# --- The files ---------------------------------------------------------------------------
# Every entry but the folders, as "type path [-> target]".
expected=$(cat <<EOF
l ./usr/bin/sorvane-mp3 -> ../lib/sorvane-mp3/sorvane-mp3
- ./usr/lib/sorvane-mp3/BLADEENC.DLL
- ./usr/lib/sorvane-mp3/sorvane-mp3
- ./usr/lib/sorvane-mp3/tavrixmp3.hlp
- ./usr/share/applications/sorvane-mp3.desktop
- ./usr/share/doc/sorvane-mp3/changelog.gz
- ./usr/share/doc/sorvane-mp3/copyright
$(for s in 16 22 24 32 48 64 128 256; do echo "- ./usr/share/icons/hicolor/${s}x${s}/apps/sorvane-mp3.png"; done)
- ./usr/share/icons/hicolor/scalable/apps/sorvane-mp3.svg
- ./usr/share/man/man1/sorvane-mp3.1.gz
- ./usr/share/metainfo/org.example.sorvane_mp3.metainfo.xml
- ./usr/share/mime/packages/sorvane-mp3.xml
EOF
)
contents=$(dpkg-deb --contents "$DEB")
echo "$contents"
listed=$(echo "$contents" | awk '$1 !~ /^d/ { t = substr($1, 1, 1); $1 = $2 = $3 = $4 = $5 = ""; sub(/^ +/, ""); print t " " $0 }' | sort)
if [ "$listed" != "$(echo "$expected" | sort)" ]; then
  fail "the package's files differ from the ones listed here (< package, > listed):"
  diff <(echo "$listed") <(echo "$expected" | sort) >&2 || true
fi
owners=$(echo "$contents" | awk '{ print $2 }' | sort -u)
[ "$owners" = root/root ] || fail "owners: $owners"
echo "$contents" | grep -q '^-rwxr-xr-x .* \./usr/lib/sorvane-mp3/sorvane-mp3$' || fail "the program is not executable"

ROOT=$WORK/root
mkdir -p "$ROOT"
dpkg-deb -x "$DEB" "$WORK/unpacked"
U=$WORK/unpacked

# Depends names exactly the run-time libraries: the package of every library that the
# program or its encoder library links is named, itself or through a package of no
# library of its own that depends on it (libtag1v5 on libtag1v5-vanilla, which holds
# libtag.so.1), and every name is such a package.
depends_names=$(echo "$DEPENDS" | tr ',|' '\n\n' | sed 's/(.*//; s/ //g' | grep -v '^$' | sort -u)
declare -A owners_of_links=()
libraries=$(PATH=/usr/sbin:/sbin:$PATH ldconfig -p)
for elf in "$U/usr/lib/sorvane-mp3/sorvane-mp3" "$U/usr/lib/sorvane-mp3/BLADEENC.DLL"; do
  file -b "$elf" | grep -q '^ELF .*, stripped' || fail "$(basename "$elf") is not a stripped ELF file: $(file -b "$elf")"
  for soname in $(objdump -p "$elf" | awk '$1 == "NEEDED" { print $2 }'); do
    path=$(echo "$libraries" | awk -v n="$soname" '$1 == n && /x86-64/ { print $NF; exit }')
    if [ -z "$path" ]; then fail "$soname is not installed"; continue; fi
    owner=""
    for p in "$path" "$(realpath "$path")" "/usr$path" "${path#/usr}"; do
      owner=$(dpkg-query -S "$p" 2>/dev/null | head -n 1 | cut -d: -f1)
      [ -z "$owner" ] || break
    done
    if [ -z "$owner" ]; then fail "$soname ($path) belongs to no package"; continue; fi
    owners_of_links[$owner]=1
    # The copyright file names every library linked.
    grep -qF "$soname" "$U/usr/share/doc/sorvane-mp3/copyright" || fail "the copyright file does not name $soname"
  done
done
depends_of() { dpkg-query -W -f='${Depends}' "$1" 2>/dev/null | tr ',|' '\n\n' | sed 's/(.*//; s/ //g; s/:any//'; }
holds_a_library() { dpkg-query -L "$1" 2>/dev/null | grep -q '\.so[.0-9]*$'; }
# The library packages that a name of Depends stands for.
stands_for() {
  if holds_a_library "$1"; then echo "$1"; else depends_of "$1"; fi
}
named_libraries=$(for d in $depends_names; do stands_for "$d"; done | sort -u)
for owner in "${!owners_of_links[@]}"; do
  echo "$named_libraries" | grep -qx "$owner" ||
    fail "the package links a library of $owner, which Depends does not name: $DEPENDS"
done
for d in $depends_names; do
  linked=no
  for dd in $(stands_for "$d"); do
    [ -z "${owners_of_links[$dd]:-}" ] || linked=yes
  done
  [ $linked = yes ] || fail "Depends names $d, whose libraries the package does not link"
done

# --- lintian -----------------------------------------------------------------------------
echo "== lintian"
lintian --display-level '>=warning' --tag-display-limit 0 "$DEB" > "$WORK/lintian.txt" 2>&1 || true
cat "$WORK/lintian.txt"
while read -r severity _ tag _; do
  case "$severity" in
    E:) fail "lintian error: $tag" ;;
    W:) case " $LINTIAN_ACCEPTED " in *" $tag "*) ;; *) fail "lintian warning: $tag" ;; esac ;;
  esac
done < "$WORK/lintian.txt"

# --- Desktop entry, metainfo, manual page ------------------------------------------------
echo "== validation"
bash tests/package/validate.sh "$U" || fail "the desktop entry, the metainfo or the manual page"
DESKTOP=$U/usr/share/applications/sorvane-mp3.desktop

# --- The kinds of file the desktop entry names -----------------------------------------
echo "== kinds of file"
IN=$WORK/in
mkdir -p "$IN" "$WORK/src"
sox -n -r 44100 -c 2 -b 16 "$WORK/src/tone.wav" synth 1.5 sine 440 sine 660 gain -6
kinds="wave.wav aiff.aiff aifc.aifc flac.flac vorbis.ogg opus.opus caf.caf rf64.wav wave64.w64 aac.m4a alac.m4b video.mp4 movie.mov phone.3gp
  song.mp3 layer2.mp2 adts.aac pack.wv true.tta windows.wma dolby.ac3 plus.eac3 talk.webm lossy.mka clip.mkv film.avi
  show.webm reel.wmv"
for f in $kinds; do
  case $f in
    wave.wav) cp "$WORK/src/tone.wav" "$IN/$f" ;;
    aiff.aiff) sox "$WORK/src/tone.wav" "$IN/$f" ;;
    aifc.aifc) sox "$WORK/src/tone.wav" -t aifc "$IN/$f" ;;
    flac.flac) flac -s "$WORK/src/tone.wav" -o "$IN/$f" ;;
    vorbis.ogg) oggenc -Q "$WORK/src/tone.wav" -o "$IN/$f" ;;
    opus.opus) opusenc --quiet "$WORK/src/tone.wav" "$IN/$f" ;;
    caf.caf) ffmpeg -v error -i "$WORK/src/tone.wav" -c:a pcm_s16be -f caf "$IN/$f" ;;
    rf64.wav) ffmpeg -v error -i "$WORK/src/tone.wav" -rf64 always "$IN/$f" ;;
    wave64.w64) sox "$WORK/src/tone.wav" -t w64 "$IN/$f" ;;
    aac.m4a) ffmpeg -v error -i "$WORK/src/tone.wav" -c:a aac "$IN/$f" ;;
    alac.m4b) ffmpeg -v error -i "$WORK/src/tone.wav" -c:a alac -f ipod "$IN/$f" ;;
    video.mp4) ffmpeg -v error -f lavfi -i testsrc=s=64x48:d=1.5 -i "$WORK/src/tone.wav" -c:v mpeg4 -c:a aac "$IN/$f" ;;
    phone.3gp) ffmpeg -v error -i "$WORK/src/tone.wav" -c:a aac -f 3gp "$IN/$f" ;;
    movie.mov) ffmpeg -v error -i "$WORK/src/tone.wav" -c:a alac "$IN/$f" ;;
    song.mp3) lame --quiet "$WORK/src/tone.wav" "$IN/$f" ;;
    layer2.mp2) ffmpeg -v error -i "$WORK/src/tone.wav" -c:a mp2 "$IN/$f" ;;
    adts.aac | pack.wv | true.tta | windows.wma | dolby.ac3 | plus.eac3 | lossy.mka)
      ffmpeg -v error -i "$WORK/src/tone.wav" "$IN/$f" ;;
    talk.webm) ffmpeg -v error -i "$WORK/src/tone.wav" -c:a libopus "$IN/$f" ;;
    show.webm) ffmpeg -v error -f lavfi -i testsrc=s=64x48:d=1.5 -i "$WORK/src/tone.wav" -c:v libvpx -c:a libopus "$IN/$f" ;;
    clip.mkv | film.avi | reel.wmv) ffmpeg -v error -f lavfi -i testsrc=s=64x48:d=1.5 -i "$WORK/src/tone.wav" -c:v mpeg4 "$IN/$f" ;;
  esac
done
[ "$(head -c 4 "$IN/rf64.wav")" = RF64 ] || fail "ffmpeg wrote no RF64 file"
# The desktop's view: the shared MIME database with the package's types added, and the
# package's desktop entry, as the triggers of shared-mime-info and desktop-file-utils
# would set them up.
X=$WORK/xdg
mkdir -p "$X/mime/packages" "$X/applications" "$WORK/xdghome"
cp "$U/usr/share/mime/packages/sorvane-mp3.xml" "$X/mime/packages/"
cp "$DESKTOP" "$X/applications/"
update-mime-database "$X/mime" 2>/dev/null
update-desktop-database "$X/applications"
mimetypes=";$(sed -n 's/^MimeType=//p' "$DESKTOP")"
for f in $kinds ""; do
  path=$IN/$f
  # On the path, as installed: the desktop leaves out an entry whose TryExec it cannot find.
  type=$(PATH=$U/usr/bin:$PATH XDG_DATA_HOME=$WORK/xdghome XDG_DATA_DIRS=$X:/usr/share gio info -a standard::content-type "$path" |
         sed -n 's/^ *standard::content-type: //p')
  case "$mimetypes" in
    *";$type;"*) ;;
    *) fail "${f:-a folder} is $type, which the desktop entry does not name" ;;
  esac
  apps=$(PATH=$U/usr/bin:$PATH XDG_DATA_HOME=$WORK/xdghome XDG_DATA_DIRS=$X:/usr/share gio mime "$type" 2>/dev/null || true)
  echo "$apps" | sed -n '/^Registered applications:/,/^[A-Z]/p' | grep -qx $'\tsorvane-mp3.desktop' || fail "the desktop offers no Sorvane MP3 for ${f:-a folder} ($type)"
  echo "${f:-(the folder)}: $type"
done

# --- Installed into a scratch root and run by a user ----------------------------------
echo "== installed into $ROOT"
mkdir -p "$ROOT/var/lib/dpkg/info" "$ROOT/var/lib/dpkg/updates" "$ROOT/var/lib/dpkg/triggers"
touch "$ROOT/var/lib/dpkg/status" "$ROOT/var/lib/dpkg/available"
dpkg_root() {
  local as=""
  [ "$(id -u)" -eq 0 ] || as="fakeroot"
  PATH=/usr/sbin:/usr/bin:/sbin:/bin $as dpkg --root="$ROOT" --log="$WORK/dpkg.log" \
    --force-not-root --force-depends "$@"
}
# The scratch root's files but the dpkg database and the home folders.
tree() { (cd "$ROOT" && find . -path ./home -prune -o -path ./var/lib/dpkg -prune -o -print | sort); }
skeleton=$(tree)
dpkg_root --install "$DEB"
PROGRAM=$ROOT/usr/bin/sorvane-mp3

H=$ROOT/home/user
mkdir -p "$H/Music" "$WORK/runtime"
if [ "$(id -u)" -eq 0 ]; then
  RUNAS=nobody
  cp "${XAUTHORITY:-$HOME/.Xauthority}" "$H/.Xauthority"
  chown -R nobody:nogroup "$H" "$WORK/runtime"
  chmod 700 "$WORK/runtime"
  as_user() { setpriv --reuid=nobody --regid=nogroup --clear-groups -- "$@"; }
else
  RUNAS=$(id -un)
  cp "${XAUTHORITY:-$HOME/.Xauthority}" "$H/.Xauthority"
  as_user() { "$@"; }
fi
# The user's environment, and nothing of the caller's: no XDG_CONFIG_HOME, so the
# settings go to ~/.config.
run_env() {
  as_user env -i HOME="$H" USER="$RUNAS" LOGNAME="$RUNAS" PATH=/usr/bin:/bin LANG=C.UTF-8 \
    DISPLAY="$DISPLAY" XAUTHORITY="$H/.Xauthority" XDG_RUNTIME_DIR="$WORK/runtime" QT_QPA_PLATFORM=xcb "$@"
}
[ "$(run_env id -u)" -ne 0 ] || fail "the program would run as root"

printed=$(run_env "$PROGRAM" --version)
[ "$printed" = "Sorvane MP3 $VERSION" ] || fail "--version printed '$printed'"
run_env "$PROGRAM" --help | grep -q -- '--version' || fail "--help does not name --version"
run_env "$PROGRAM" --help | grep -q -- '--encode' || fail "--help does not name --encode"
# The run without a window, as a cron job starts it: no display, no session bus, no
# platform named.
run_headless() {
  as_user env -i HOME="$H" USER="$RUNAS" LOGNAME="$RUNAS" PATH=/usr/bin:/bin LANG=C.UTF-8 \
    XDG_RUNTIME_DIR="$WORK/runtime" "$@"
}
run_headless mkdir "$H/encoded"
if run_headless "$PROGRAM" --encode -o "$H/encoded" "$WORK/src/tone.wav" > "$WORK/encode.log" 2>&1 < /dev/null; then
  [ -s "$H/encoded/tone.mp3" ] || fail "--encode wrote no tone.mp3"
else
  fail "--encode without a display ended with status $?: $(cat "$WORK/encode.log")"
fi
[ ! -e "$H/.config" ] || fail "--version, --help or --encode made ~/.config"

# As a file manager's "Open with" starts it on a folder and files chosen beside it: a folder
# passes MP3 and MP2 files over by default, so those two are named on their own.
run_env "$PROGRAM" "$IN" "$IN/song.mp3" "$IN/layer2.mp2" > "$WORK/program.log" 2>&1 & PID=$!
MAIN=$(wait_window '^Sorvane MP3$')
sleep 1.5
others=$(xdotool search --onlyvisible --name '.' 2>/dev/null | grep -vx "$MAIN" || true)
[ -z "$others" ] || fail "a box came up: $(for w in $others; do xdotool getwindowname "$w"; done)"
keys "$MAIN" alt+e
if SUMMARY=$(wait_window '^Encoding summary$' 600); then
  keys "$SUMMARY" Return
  sleep 0.3
  # F1: the help, from beside the program.
  keys "$MAIN" F1
  wait_window '^Sorvane MP3 Help$' >/dev/null || fail "F1 did not show the help"
else
  fail "no batch ran: the summary did not come"
fi
keys "$MAIN" alt+q
for _ in $(seq 1 100); do kill -0 $PID 2>/dev/null || break; sleep 0.1; done
if kill -0 $PID 2>/dev/null; then fail "the program did not quit"; else wait $PID || fail "the program's exit status is $?"; fi
PID=

for f in $kinds; do
  mp3=$H/Music/${f%.*}.mp3
  if [ ! -s "$mp3" ]; then fail "${f%.*}.mp3 is not in ~/Music"; continue; fi
  [ "$(stat -c %U "$mp3")" = "$RUNAS" ] || fail "${f%.*}.mp3 belongs to $(stat -c %U "$mp3")"
  seconds=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$mp3")
  awk -v s="$seconds" 'BEGIN { exit !(s > 1.4 && s < 1.7) }' || fail "${f%.*}.mp3 lasts $seconds s, not 1.5 s"
done
REG="$H/.config/Tavrix-Software/Sorvane MP3.reg"
if [ -f "$REG" ]; then
  [ "$(stat -c %U "$REG")" = "$RUNAS" ] || fail "the settings file belongs to $(stat -c %U "$REG")"
  grep -qF "\"OutputDir\"=\"$H/Music/\"" "$REG" || fail "the output folder is not ~/Music/: $(grep OutputDir "$REG")"
else
  fail "no settings in ~/.config"
fi
if [ -s "$WORK/program.log" ]; then echo "the program wrote:"; cat "$WORK/program.log"; fi

# --- Removed -------------------------------------------------------------------------------
echo "== removed"
dpkg_root --remove sorvane-mp3
left=$(tree)
[ "$left" = "$skeleton" ] || { fail "the removal left:"; diff <(echo "$skeleton") <(echo "$left") >&2 || true; }
[ -f "$REG" ] || fail "the removal took the user's settings"
[ "$(ls "$H/Music" | wc -l)" -eq "$(echo $kinds | wc -w)" ] || fail "the removal took MP3 files"

if [ $status -eq 0 ]; then
  echo "package: $(basename "$DEB") checked; run by $RUNAS from a scratch root, $(echo $kinds | wc -w) kinds encoded into ~/Music, removed cleanly"
fi
exit $status
