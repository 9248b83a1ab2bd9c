#!/bin/sh
# Builds the Release configuration in build-package and makes the Debian package
# out/sorvane-mp3_<version>_<arch>.deb, as Debian's own tools make one:
#  1. the files: `cmake --install` into a staging root under /usr, so that the install
#     rules of CMake alone say what goes where; the program and its encoder library
#     stripped as dh_strip strips them;
#  2. the dependencies: dpkg-shlibdeps, from the libraries that the program and the
#     encoder library link;
#  3. the control file: dpkg-gencontrol, from the package's description below, with the
#     program's version (the project version of CMake) and the computed dependencies;
#  4. the archive: dpkg-deb, every file owned by root, times no later than the newest
#     entry of help/changelog.
# Prints the package's path on its last line.
#   sh tools/package.sh
# JOBS=N sets the number of compile jobs (the number of processors by default).
set -e
cd "$(dirname "$0")/.."
sh tools/install-deps.sh
umask 022

# Debian's flags for packages (optimisation, hardening, debugging information, which the
# strip below takes out again), as dpkg-buildpackage sets them. CMake takes no CPPFLAGS,
# so they go with the compiler flags; --as-needed records only the libraries the program
# calls, so that the package depends on no more.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cppflags=$(dpkg-buildflags --get CPPFLAGS)
cflags="$(dpkg-buildflags --get CFLAGS) $cppflags"
cxxflags="$(dpkg-buildflags --get CXXFLAGS) $cppflags"
ldflags="$(dpkg-buildflags --get LDFLAGS) -Wl,--as-needed"

# --fresh: no value of an earlier configuration (the install folders) stays in the cache.
cmake --fresh -S . -B build-package -DCMAKE_BUILD_TYPE=Release -DSORVANE_TESTS=OFF -DSORVANE_BENCH=OFF \
  -DCMAKE_INSTALL_PREFIX=/usr \
  -DCMAKE_C_FLAGS="$cflags" -DCMAKE_CXX_FLAGS="$cxxflags" \
  -DCMAKE_EXE_LINKER_FLAGS="$ldflags" -DCMAKE_SHARED_LINKER_FLAGS="$ldflags" \
  -DCMAKE_MODULE_LINKER_FLAGS="$ldflags"
cmake --build build-package -j"${JOBS:-$(nproc)}"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build-package/CMakeCache.txt)

deb=build-package/deb
stage=$deb/root
rm -rf "$deb"
mkdir -p "$deb/debian" "$stage/DEBIAN"
DESTDIR="$PWD/$stage" cmake --install build-package
find "$stage" -type f -exec sh -c 'file -b "$1" | grep -q "^ELF .*executable"' sh {} \; \
  -exec strip --remove-section=.comment --remove-section=.note {} \;
find "$stage" -type f -exec sh -c 'file -b "$1" | grep -q "^ELF .*shared object"' sh {} \; \
  -exec strip --remove-section=.comment --remove-section=.note --strip-unneeded {} \;

# The package's description, in the form of a Debian source package's control file, for
# dpkg-shlibdeps and dpkg-gencontrol.
cat > "$deb/debian/control" <<'EOF'
Source: sorvane-mp3
Section: sound
Priority: optional
Maintainer: Sorvane MP3 maintainers <maintainers@sorvane-mp3.example.org>
Homepage: https://sorvane-mp3.example.org/

Package: sorvane-mp3
Architecture: any
Depends: ${shlibs:Depends}
Description: batch encoder of recordings into MP3 files, with a tag editor
 Sorvane MP3 is a small desktop program that encodes many recordings at once
 into MP3 files with LAME, through its encoder library BLADEENC.DLL. It reads
 WAVE (RF64 and Wave64 too), AIFF, FLAC, Ogg Vorbis, Ogg Opus and CAF files,
 copies their tags onto the MP3 files and names the MP3 files from a pattern of
 tags.
 .
 It also edits the ID3v1 and ID3v2 tags of MP3 files and shows information
 about recordings.
EOF
cp help/changelog "$deb/debian/changelog"
elves=$(find "$stage" -type f -exec sh -c 'file -b "$1" | grep -q "^ELF "' sh {} \; -print | sort)
(
  cd "$deb"
  # shellcheck disable=SC2086
  dpkg-shlibdeps -Tdebian/substvars $(for e in $elves; do echo "-e${e#"$deb"/}"; done)
  dpkg-gencontrol -psorvane-mp3 -v"$version" -Proot -Tdebian/substvars -fdebian/files
)
(cd "$stage" && find usr -type f -print0 | sort -z | xargs -0 md5sum) > "$stage/DEBIAN/md5sums"
chmod 0644 "$stage/DEBIAN/control" "$stage/DEBIAN/md5sums"

mkdir -p out
package=out/sorvane-mp3_${version}_$(dpkg --print-architecture).deb
SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l help/changelog -S Timestamp) \
  dpkg-deb --root-owner-group -Zxz --build "$stage" "$package"
echo "$PWD/$package"
