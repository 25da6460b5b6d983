#!/bin/sh
# Checks the Debian package that scripts/package.sh built: its fields, lintian, the man pages
# with mandoc and the systemd units with systemd-analyze; then unpacks it into a scratch root and
# runs the installed generator on the installed example board.
set -eu
cd "$(dirname "$0")/.."
. scripts/packages.sh
. scripts/deb.sh
# shellcheck disable=SC2086
sh scripts/install-deps.sh $PACKAGE_CHECK_PACKAGES
deb="$(ls build/release/bbsquote_*.deb)"
mandoc -Tlint -W warning man/bbsquote.1 man/bbsquote-tool.1 man/bbsquote.5
dpkg-deb -f "$deb" Recommends | grep -q libansilove1
dpkg-deb -f "$deb" Depends | grep -q adduser
if dpkg-deb -f "$deb" Depends | grep -q libansilove; then
  echo "libansilove1 is a dependency: it should only be recommended" >&2
  exit 1
fi
dpkg-deb -f "$deb" Depends | grep -q libunistring
for script in postinst prerm postrm; do
  dpkg-deb --ctrl-tarfile "$deb" | tar -t | grep -qx "./$script" ||
    { echo "missing from the package's control files: $script" >&2; exit 1; }
done

# Errors fail the build; warnings are shown.
lintian --fail-on error --display-info "$deb"

unpack_deb
units=usr/lib/systemd/system
for file in usr/bin/bbsquote usr/bin/bbsquote-tool usr/share/man/man1/bbsquote.1.gz \
            usr/share/man/man1/bbsquote-tool.1.gz usr/share/man/man5/bbsquote.5.gz \
            usr/share/doc/bbsquote/copyright usr/share/doc/bbsquote/changelog.gz \
            usr/share/doc/bbsquote/examples/board/Quote.ctl "$units/bbsquote@.service" \
            "$units/bbsquote@.timer"; do
  test -e "$root/$file" || { echo "missing from the package: $file" >&2; exit 1; }
done

# The units as systemd would load them for a board in /srv/bbs, with the package's files in
# place of the system's: the man page must be there. The system's own units are copied in
# beside them for the targets they name.
cp -an /usr/lib/systemd/system/. "$root/$units/"
# The service runs the generator through the system's shell, which verify looks for in the root.
mkdir -p "$root/bin"
cp /bin/sh "$root/bin/sh"
instance="$(systemd-escape --path /srv/bbs)"
# It warns of unknown keys and bad values without failing: any word from it is a failure.
if ! verified="$(MANPATH="$root/usr/share/man" systemd-analyze verify --root="$root" \
                 "bbsquote@$instance.service" "bbsquote@$instance.timer" 2>&1)" ||
   [ -n "$verified" ]; then
  echo "$verified" >&2
  echo "systemd-analyze verify found fault with the units" >&2
  exit 1
fi

"$root/usr/bin/bbsquote-tool" --version | grep -qx "bbsquote-tool $(dpkg-deb -f "$deb" Version)"
# shellcheck disable=SC2119 # the generator runs natively here
run_installed_board
echo "package ok: the installed generator wrote $(wc -c < "$board/WELCOME4.ANS") bytes"
