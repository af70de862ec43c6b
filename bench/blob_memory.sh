#!/usr/bin/env bash
# Peak memory of tabdump on a table whose single BLOB is large (10 MB and
# 100 MB, a memo and binary bytes, in the middle of 200,000 records, so that
# worker threads convert the records on either side of it), in each output
# form, with one thread and with all cores.  A BLOB value too large to hold
# is streamed: walked a block at a time and written as it is read, the line
# handed to the target in parts; worker threads hand the chunk that holds it
# to the thread that writes.  Only a database's row (/db=sqlite) takes the
# value whole.  Not a test: it only prints figures.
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
    "$build/tests/make_table" bigblob "$mb" "$work/t.dat" "$kind" 200000
    for case in "text:" "/csv:/csv" "/csv /codepage=1252:/csv /codepage=1252" "/sql=sqlite:/sql=sqlite" \
                "/sql=postgres:/sql=postgres" "/json:/json" "/fields=Id:/fields=Id" "/blobs=:/blobs=$work/files" \
                "/db=sqlite:/db=sqlite"; do
      name=${case%%:*}
      switches=${case#*:}
      rm -rf "$work/files" "$work/out"
      # shellcheck disable=SC2086
      one=$(peak_mb "$tabdump" "$work/t.dat" "$work/out" $switches /threads=1)
      rm -rf "$work/files" "$work/out"
      # shellcheck disable=SC2086
      all=$(peak_mb "$tabdump" "$work/t.dat" "$work/out" $switches "/threads=$cores")
      printf '%-8s %-7s %-26s %12s %12s\n' "$mb MB" "$kind" "$name" "$one" "$all"
    done
  done
done
