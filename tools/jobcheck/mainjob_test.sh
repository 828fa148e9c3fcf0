#!/usr/bin/env bash
# The main job end to end, run twice: each run must pass its checks, and the second must
# write the same scan, byte for byte, and a drawing with the same entities and objects.
# The checker must also refuse the scan as it was before the job.
#   mainjob_test.sh BUILD_DIR SCRATCH_DIR
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "$1" && pwd)
scratch=$2/$$
rm -rf "$scratch"
mkdir -p "$scratch"
for run in first second; do
    "$top/scripts/mainjob" "$build" "$scratch/$run" >"$scratch/$run.log" 2>&1 || {
        cat "$scratch/$run.log"
        echo "the $run run of the main job failed"
        exit 1
    }
done
tail -n 9 "$scratch/first.log"
cmp "$scratch/first/scan.tif" "$scratch/second/scan.tif"
/usr/bin/python3 "$top/tools/jobcheck/dxfcheck.py" --same "$scratch/first/drawing.dxf" \
    "$scratch/second/drawing.dxf"

# The unedited scan and drawing: skewed, speckled, the title block whole, nothing converted.
cd "$scratch/first"
status=0
"$build/tools/jobcheck/jobcheck" --before scanned.tif --upright upright.tif \
    --after "$scratch/first/scanned.tif" --input drawing.input.dxf \
    --output "$scratch/first/drawing.input.dxf" --transcript drawing-transcript.txt \
    --prompts "$top/plugin/frame/prompts/kova.txt" --dxfcheck "$top/tools/jobcheck/dxfcheck.py" \
    --cut 9.3,1.25,12.5,1.55 --convert 0.6,6.3,4.0,10.6 >"$scratch/refused.log" || status=$?
for failure in "skew after the job" "objects of at most 3 x 3 pixels are left" \
    "black pixels left in the cut window" "added no LINE" "meter did not reach"; do
    grep -q "FAILED: .*$failure" "$scratch/refused.log" || {
        cat "$scratch/refused.log"
        echo "the checker missed: $failure"
        exit 1
    }
done
[ "$status" -eq 1 ] || {
    echo "the checker ended with status $status on the unedited scan"
    exit 1
}
cd /
rm -rf "$scratch"
