#!/usr/bin/env bash
# The README's plug-in samples as a new user runs them: on a fresh copy of the checkout (its
# files without build/), from the copy's root, each command exactly as the README shows it,
# in the README's order.  Each must succeed, and none may leave a new file outside build/.
# The copy reuses the built tree (build/release is a link to it; ZELRAST_BUILD_DIR keeps
# scripts/run from configuring it again).  The README's first screen must show the two
# commands.
#   readme_samples_test.sh BUILD_DIR SCRATCH_DIR
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "$1" && pwd)
scratch=$2/$$
rm -rf "$scratch"
mkdir -p "$scratch/copy" "$scratch/home"
fail() {
    echo "readme_samples: $*" >&2
    exit 1
}

head -n 24 "$top/README.md" | grep -q '^    \./scripts/test' || fail "the first screen lacks ./scripts/test"
head -n 24 "$top/README.md" | grep -q '^    \./scripts/run' || fail "the first screen lacks ./scripts/run"

copy=$scratch/copy
tar -C "$top" --exclude=./build --exclude=./.git -cf - . | tar -C "$copy" -xf -
mkdir -p "$copy/build"
ln -s "$build" "$copy/build/release"
listing() { (cd "$copy" && find . -path ./build -prune -o -print | sort); }
listing >"$scratch/before"

# The indented command blocks whose command runs the plug-in, continuation lines joined.
python3 - "$top/README.md" >"$scratch/samples" <<'PY'
import sys
lines = open(sys.argv[1], encoding="utf-8").read().split("\n")
samples, i = [], 0
while i < len(lines):
    if lines[i].startswith("    ") and (i == 0 or not lines[i - 1].strip()):
        command = lines[i][4:].strip()
        while command.endswith("\\") and i + 1 < len(lines):
            i += 1
            command = command[:-1] + " " + lines[i].strip()
        if command.startswith(("./scripts/run", "build/release/platform/zwcad/zwhost --")):
            samples.append(command)
    i += 1
print("\n".join(samples))
PY
[ "$(grep -c . "$scratch/samples")" -ge 3 ] || fail "fewer plug-in samples than expected"

n=0
while IFS= read -r sample; do
    n=$((n + 1))
    echo "sample $n: $sample"
    (cd "$copy" && HOME=$scratch/home ZELRAST_BUILD_DIR=$build bash -c "$sample") \
        >"$scratch/sample$n.log" 2>&1 || {
        tail -n 40 "$scratch/sample$n.log"
        fail "sample $n failed: $sample"
    }
    grep -q 'Requires an integer value\|Unknown command\|\*Cancel\*' "$scratch/sample$n.log" && {
        grep -n 'Requires an integer value\|Unknown command\|\*Cancel\*' "$scratch/sample$n.log"
        fail "sample $n went astray: $sample"
    }
done <"$scratch/samples"

listing >"$scratch/after"
if ! diff "$scratch/before" "$scratch/after" >"$scratch/new"; then
    cat "$scratch/new"
    fail "the samples left files outside build/"
fi
rm -rf "$scratch"
