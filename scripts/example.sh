#!/bin/sh
# Builds the generator and runs it on a scratch copy of the example board, then shows the bulletin
# as a caller would see it.
set -eu
cd "$(dirname "$0")/.."
. scripts/packages.sh
# shellcheck disable=SC2086
sh scripts/install-deps.sh $BUILD_PACKAGES
cmake --preset release >/dev/null
cmake --build --preset release
board="$(mktemp -d "${TMPDIR:-/tmp}/bbsquote-board.XXXXXX")"
cp examples/board/Quote.ctl examples/board/Quote.dat "$board"
root="$(pwd)"
(cd "$board" && "$root/build/release/src/bbsquote")
build/release/src/tool/bbsquote-tool preview "$board/WELCOME4.ANS"
echo "Bulletin written to $board/WELCOME4.ANS ($(wc -c < "$board/WELCOME4.ANS") bytes)"
