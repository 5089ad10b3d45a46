#!/bin/sh
# Measures the resource bounds the README states: deepest nesting accepted,
# the largest input tried, and peak memory per MB of input in each direction.
#   bench/measure_bounds.sh [build folder, default build/release]
set -eu
repo="$(cd "$(dirname "$0")/.." && pwd)"
bin="${1:-$repo/build/release}/bin"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

peak() {  # command...: prints "<seconds> s, <peak KB> KB, exit <status>"
    /usr/bin/time -f '%e s, %M KB, exit %x' "$@" 2>&1 >/dev/null | tail -n 1
}

for depth in 100000 100001; do
    python3 -c "import sys; n=$depth; sys.stdout.write('{\\\\rtf1 ' + '{'*(n-1) + 'x' + '}'*(n-1) + '}')" > "$tmp/nest.rtf"
    echo "nesting $depth: $(peak "$bin/velconv" "$tmp/nest.rtf" "$tmp/nest.pdb" T)"
done

for mb in 1 10 50; do
    python3 "$repo/bench/gen_rtf.py" "$mb" 1 > "$tmp/g.rtf"
    echo "gen_rtf $mb MB to document: $(peak "$bin/velconv" "$tmp/g.rtf" "$tmp/g.pdb" T)"
    echo "  document ($(wc -c < "$tmp/g.pdb") bytes) to RTF: $(peak "$bin/velconv" -d "$tmp/g.pdb" "$tmp/back.rtf") ($(wc -c < "$tmp/back.rtf") bytes out)"
done

python3 -c "import sys; sys.stdout.write('{\\\\rtf1 ' + 'a'*200000000 + '}')" > "$tmp/big.rtf"
echo "200 MB run of text to document: $(peak "$bin/velconv" "$tmp/big.rtf" "$tmp/big.pdb" T)"
echo "  document ($(wc -c < "$tmp/big.pdb") bytes) to RTF: $(peak "$bin/velconv" -d "$tmp/big.pdb" "$tmp/big.back.rtf")"
