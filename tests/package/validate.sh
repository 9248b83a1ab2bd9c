#!/bin/bash
# Validates the files that make the program one of the desktop's, as installed under
# ROOT/usr: the desktop entry (desktop-file-validate), the AppStream metadata together
# with the desktop entry and the icon (appstreamcli, without the network), the manual
# page (man and groff without a warning; its sections, both options and every setting of
# the settings table), the icons at their sizes, and one version and one date of the
# release in the project, the metadata, the changelog and the manual page.
#   tests/package/validate.sh ROOT            a tree unpacked from the package
#   tests/package/validate.sh --install BUILD the install rules of the build folder BUILD,
#                                             installed for /usr into a scratch root
set -eu
[ -n "${BASH_VERSION:-}" ] || exec bash "$0" "$@"
SELF_DIR=$(cd "$(dirname "$0")" && pwd)
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
if [ "$1" = --install ]; then
  ROOT=$WORK/root
  DESTDIR=$ROOT cmake --install "$2" --prefix /usr > /dev/null
else
  ROOT=$(realpath "$1")
fi
cd "$SELF_DIR/../.."
status=0
fail() { echo "FAIL: $*" >&2; status=1; }

VERSION=$(sed -n 's/^project(SorvaneMP3 VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
DESKTOP=$ROOT/usr/share/applications/sorvane-mp3.desktop
METAINFO=$ROOT/usr/share/metainfo/org.example.sorvane_mp3.metainfo.xml
MANPAGE=$ROOT/usr/share/man/man1/sorvane-mp3.1.gz
CHANGELOG=$ROOT/usr/share/doc/sorvane-mp3/changelog.gz

desktop-file-validate "$DESKTOP" || fail "desktop-file-validate"
[ -z "$(desktop-file-validate "$DESKTOP")" ] || fail "desktop-file-validate has hints"
appstreamcli validate --no-net --explain "$METAINFO" || fail "appstreamcli validate"
# The metainfo together with the desktop entry and the icon it points at.
appstreamcli validate-tree --no-net "$ROOT" || fail "appstreamcli validate-tree"
# What software centres show, which appstreamcli does not require.
python3 - "$METAINFO" <<'EOF' || fail "the metainfo lacks what software centres show"
import sys
import xml.etree.ElementTree as ET
c = ET.parse(sys.argv[1]).getroot()
need = {
    "summary": c.findtext("summary"),
    "description": c.find("description/p") is not None,
    "licence": c.findtext("project_license"),
    "launchable": c.findtext("launchable[@type='desktop-id']") == "sorvane-mp3.desktop",
    "screenshot": (c.findtext("screenshots/screenshot[@type='default']/image") or "").startswith("https://"),
    "release with date": c.find("releases/release[@date]") is not None,
    "content rating": c.find("content_rating[@type='oars-1.1']") is not None,
}
missing = [k for k, v in need.items() if not v]
if missing:
    sys.exit("missing: " + ", ".join(missing))
EOF

for s in 16 22 24 32 48 64 128 256; do
  got=$(identify -format '%wx%h' "$ROOT/usr/share/icons/hicolor/${s}x${s}/apps/sorvane-mp3.png")
  [ "$got" = "${s}x${s}" ] || fail "the ${s}x${s} icon is $got"
done

# The manual page as man shows it on a terminal of 80 columns; any warning fails.
manwarnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$MANPAGE" 2>&1 >/dev/null)
[ -z "$manwarnings" ] || fail "man warns: $manwarnings"
groffwarnings=$(zcat "$MANPAGE" | LC_ALL=C.UTF-8 groff -ww -z -man -Tutf8 2>&1)
[ -z "$groffwarnings" ] || fail "groff warns: $groffwarnings"
mantext=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$MANPAGE" 2>/dev/null)
for section in NAME SYNOPSIS DESCRIPTION OPTIONS SETTINGS "EXIT STATUS" ENVIRONMENT FILES EXAMPLES; do
  echo "$mantext" | grep -qx "$section" || fail "the manual page has no section $section"
done
for option in --help --version; do
  echo "$mantext" | grep -q -- "$option" || fail "the manual page does not name $option"
done
# Every row of the settings table has an entry of its own.
settings=$(grep -o 'Setting::[a-z]*("[A-Za-z]*"' settings/settingstable.cpp | sed 's/.*("//; s/"//')
[ -n "$settings" ] || fail "no settings found in settings/settingstable.cpp"
for name in $settings; do
  echo "$mantext" | grep -Eq "^ {7}([A-Za-z]+, )*$name(,|\$| )" ||
    fail "the manual page does not describe the setting $name"
done

# One version and one date of the release everywhere.
rel=$(sed -n 's/.*<release version="\([^"]*\)" date="\([^"]*\)".*/\1 \2/p' "$METAINFO" | head -n 1)
zcat "$CHANGELOG" > "$WORK/changelog"
chver=$(dpkg-parsechangelog -l "$WORK/changelog" -S Version)
chdate=$(date -u -d "$(dpkg-parsechangelog -l "$WORK/changelog" -S Date)" +%F)
mandate=$(zcat "$MANPAGE" | sed -n 's/^\.TH [^"]*"\([^"]*\)" "Sorvane MP3 \([^"]*\)".*/\1 \2/p')
[ "$chver" = "$VERSION" ] || fail "the changelog's newest version is $chver, the project's $VERSION"
[ "$rel" = "$VERSION $chdate" ] || fail "the metainfo's newest release is '$rel', the changelog's $chver of $chdate"
[ "$mandate" = "$chdate $VERSION" ] || fail "the manual page is of '$mandate'"
# The screenshot the metainfo shows is the one kept in help/, at its size.
shot=$(sed -n 's/.*<image type="source" width="\([0-9]*\)" height="\([0-9]*\)">.*/\1x\2/p' "$METAINFO")
[ "$shot" = "$(identify -format '%wx%h' help/screenshot-main-window.png)" ] ||
  fail "the metainfo gives the screenshot as $shot, help/screenshot-main-window.png is otherwise"

[ $status -ne 0 ] || echo "validated: desktop entry, metainfo, manual page, icons; version $VERSION of $chdate"
exit $status
