#!/usr/bin/env bash
# Prints the corpus figures against the independent reader (unrtf): files
# velconv refuses that the reader opens, the share of Windows-1252 non-ASCII
# characters kept, footnotes and pictures kept, and the files that lose any.
# They come from the fidelity test of a built tree (default build/release);
# with --update it also rewrites tests/data/corpus/FIDELITY.txt.
set -euo pipefail
cd "$(dirname "$0")/.."
build="build/release"
update=()
for arg in "$@"; do
    case "$arg" in
        --update) update=(env VEL_FIDELITY_UPDATE=1) ;;
        *) build="$arg" ;;
    esac
done
tests="$build/bin/vel_cli_tests"
[ -x "$tests" ] || { echo "no $tests: build it first (cmake --build --preset release --target vel_cli_tests)" >&2; exit 1; }
command -v unrtf >/dev/null || { echo "unrtf is not installed" >&2; exit 1; }
"${update[@]}" env VEL_MEASURES=1 "$tests" --gtest_filter='FidelityCorpus.*' --gtest_brief=1 |
    grep -E '^(corpus figures|rewrote|[^[ ].*: (footnotes|refused))' || true
