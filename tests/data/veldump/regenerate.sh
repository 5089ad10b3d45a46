#!/bin/sh
# Remakes the veldump snapshots (whole listings taken from the program itself) from a release build:
#   tests/data/veldump/regenerate.sh [build folder, default build/release]
set -eu
repo="$(cd "$(dirname "$0")/../../.." && pwd)"
build="${1:-$repo/build/release}"
out="$repo/tests/data/veldump"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
"$build/bin/veldump" "$repo/tests/data/corpus/palmdoc/phppdb_bookmark_test.pdb" > "$out/phppdb_bookmark_test.snapshot.txt"
"$build/bin/velconv" "$repo/examples/sample.rtf" "$tmp/sample.pdb" Sample > /dev/null
"$build/bin/veldump" "$tmp/sample.pdb" |
    sed -e 's/^  created .*/  created (date)/' -e 's/^  modified .*/  modified (date)/' -e "s|$tmp|DIR|" > "$out/sample.snapshot.txt"
