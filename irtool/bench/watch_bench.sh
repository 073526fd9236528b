#!/usr/bin/env bash
# watch's deadlines: 100 samples a second on the simulated hub for SECONDS,
# and how far each sample started from its deadline (start + n intervals)
# and from the sample before, as percentiles. Fails when samples were lost
# or a sample started a whole interval late.
#
#   watch_bench.sh TOOL SIM_LIBRARY WORKDIR [SECONDS]
set -u
tool=$1 sim=$2 work=$3 seconds=${4:-5}
mkdir -p "$work" && cd "$work" || exit 2
AMBRIX_SIM_NODES=kovish,stml0xx LD_PRELOAD=$sim "$tool" watch --every 10ms --for "${seconds}s" \
    --csv samples.csv >/dev/null 2>watch.err
status=$?
cat watch.err
[ "$status" -eq 0 ] || exit 1
awk -F, -v seconds="$seconds" '
    NR == 1 { next }
    { error[n] = ($3 - $2) * 1000; if (n > 0) gap[n - 1] = ($3 - last) * 1000 - 10; last = $3; n++ }
    function sort(a, count,   i, j, t) {
        for (i = 1; i < count; i++) { t = a[i]; for (j = i - 1; j >= 0 && a[j] > t; j--) a[j + 1] = a[j]; a[j + 1] = t }
    }
    function at(a, count, p) { return a[int((count - 1) * p + 0.5)] }
    END {
        sort(error, n); sort(gap, n - 1)
        printf "%d samples in %d s (expected %d)\n", n, seconds, seconds * 100
        printf "start after deadline, ms:   p50 %.3f  p90 %.3f  p99 %.3f  p99.9 %.3f  max %.3f\n",
            at(error, n, .5), at(error, n, .9), at(error, n, .99), at(error, n, .999), error[n - 1]
        printf "interval minus 10ms, ms:    p1 %.3f  p50 %.3f  p99 %.3f  min %.3f  max %.3f\n",
            at(gap, n - 1, .01), at(gap, n - 1, .5), at(gap, n - 1, .99), gap[0], gap[n - 2]
        if (n < seconds * 100 || error[n - 1] >= 10) { print "FAIL: samples lost or a whole interval late"; exit 1 }
    }' samples.csv
