#!/bin/sh
# Installs every Debian package that building, testing, benchmarking and making the
# Debian package (tools/package.sh) need.
set -e
PKGS="build-essential cmake pkg-config qt6-base-dev libmp3lame-dev lame fonts-liberation \
xvfb xauth xdotool x11-utils imagemagick mpg123 ffmpeg id3v2 clang libclang-rt-14-dev \
libsndfile1-dev libavformat-dev libavcodec-dev libswresample-dev libavutil-dev sox flac vorbis-tools opus-tools libtag1-dev eyed3 python3-mutagen \
dpkg-dev fakeroot file lintian desktop-file-utils appstream librsvg2-bin groff-base man-db \
libglib2.0-bin shared-mime-info libebur128-dev loudgain libsqlite3-dev sqlite3"
missing=""
for p in $PKGS; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends $missing
fi
