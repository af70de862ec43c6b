#!/usr/bin/env bash
# Peak memory of tabdump on a table whose single BLOB is large (10 MB and
# 100 MB, a memo and binary bytes), in each output form and with one thread
# and all cores.  A BLOB that no column writes is only walked, and one saved
# with /blobs= goes to its file a block at a time: those stay flat whatever
# the BLOB's size.  The other forms still hold a written BLOB whole.  Not a
# test: it only prints figures.
#   bench/blob_memory.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-bench"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
command -v /usr/bin/time >/dev/null || { echo "needs /usr/bin/time (apt-get install -y time)"; exit 1; }

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$(nproc)" --target tabdump make_table >/dev/null
tabdump="$build/app/tabdump"
cores=$(nproc)

peak_mb() {
  /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1 | awk '{ printf "%.1f", $1 / 1024 }'
}

printf '%-8s %-7s %-26s %12s %12s\n' BLOB kind case "1 thread MB" "$cores threads MB"
for mb in 10 100; do
  for kind in memo binary; do
    "$build/tests/make_table" bigblob "$mb" "$work/t.dat" "$kind"
    for case in "text:" "/csv:/csv" "/sql=sqlite:/sql=sqlite" "/json:/json" "/fields=Id:/fields=Id" \
                "/blobs=:/blobs=$work/files"; do
      name=${case%%:*}
      switches=${case#*:}
      rm -rf "$work/files"
      # shellcheck disable=SC2086
      one=$(peak_mb "$tabdump" "$work/t.dat" "$work/out" $switches /threads=1)
      # shellcheck disable=SC2086
      all=$(peak_mb "$tabdump" "$work/t.dat" "$work/out" $switches "/threads=$cores")
      printf '%-8s %-7s %-26s %12s %12s\n' "$mb MB" "$kind" "$name" "$one" "$all"
    done
  done
done
