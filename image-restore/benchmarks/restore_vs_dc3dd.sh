#!/bin/sh
# Writes a 1 GiB image once with plain dc3dd and once through the helper, and
# prints both times and their ratio (plain / helper; 1.0 means no overhead).
# The helper's time includes its fixed one-second pause before the copy, so the
# copy phase alone is also reported (from the helper's own log stamps).
# The work folder is a fresh simulated Mac, since the helper's copy tool writes
# nowhere else.
# Usage: restore_vs_dc3dd.sh <build folder> [work folder]
set -eu
build=${1:?build folder, e.g. build/default}
work=$(mktemp -d "${2:-${TMPDIR:-/tmp}}/halvex-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
helper="$build/QUARN VESK Updater.app/Contents/Resources/HALVEX Image-Restore.app/Contents/MacOS/HALVEX Image-Restore"
export QUARN_SIM_ROOT="$work/mac"
"$build/platform/bin/macsim" create >/dev/null
work="$QUARN_SIM_ROOT/tmp"
mkdir -p "$work"

head -c 1073741824 /dev/urandom > "$work/image.dd"
now() { date +%s.%N; }

start=$(now)
dc3dd if="$work/image.dd" of="$work/plain.dd" bufsz=1M >/dev/null 2>&1
plain=$(echo "$(now) - $start" | bc)
rm -f "$work/plain.dd"

start=$(now)
QT_QPA_PLATFORM=offscreen "$helper" --source "$work/image.dd" --destination "$work/helper.dd" 2>"$work/log"
helper_total=$(echo "$(now) - $start" | bc)
cmp -s "$work/image.dd" "$work/helper.dd" || { echo "helper copy differs" >&2; exit 1; }

# Copy phase: from the first line of copy output to the termination line.
stamp() { grep -m1 "$1" "$work/log" | awk '{ split($2, t, ":"); print t[1]*3600 + t[2]*60 + t[3] }'; }
copy_start=$(stamp "No match found\|Percentage: ")
copy_end=$(stamp "Termination status: ")
helper_copy=$(echo "$copy_end - $copy_start" | bc)

echo "plain dc3dd:        ${plain} s"
echo "helper, whole run:  ${helper_total} s   ratio $(echo "scale=3; $plain / $helper_total" | bc)"
echo "helper, copy phase: ${helper_copy} s   ratio $(echo "scale=3; $plain / $helper_copy" | bc)"
