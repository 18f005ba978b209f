#!/usr/bin/python3
"""Times third-octave smoothing against numpy doing the same job on the same spectra.

Runs the C++ benchmark BM_SmoothSpectrum (which writes its input spectrum and its smoothed
result as raw float32 into a temporary folder), checks that numpy's smoothing of the same
input gives the same result, then times numpy and prints both with their ratio.

numpy's smoothing is the same definition as smoothSpectrum: every bin i from 1 on becomes
10·log10 of the mean linear power of the bins floor(i·2^-w/2) … floor(i·2^+w/2) (clamped to
1 … n−1) plus 1e-20, from one cumulative sum of the powers in double precision; a bin
whose band holds only itself, and bin 0, keep their value. Two numpy timings: at its best
(band edges worked out once per size and every step into arrays made once, as ours keeps
its own), and as it is usually written (edges and fresh arrays on every call).

Usage: /usr/bin/python3 bench/smoothing_compare.py [path/to/sorvex_bench]
Needs numpy (Debian's python3-numpy, for the system Python /usr/bin/python3).
"""
import json
import os
import subprocess
import sys
import tempfile
import timeit

import numpy as np

# The width as the benchmark passes it: 1/3 rounded to a float, as smoothSpectrum takes it.
WIDTH = float(np.float32(1.0 / 3.0))
LN10_OVER_10 = np.log(10.0) / 10.0


def band_edges(n, width):
    """Per bin 1 … n−1: the first bin of its band, one past the last, and the mean's divisor."""
    i = np.arange(1, n, dtype=np.float64)
    a, b = 2.0 ** (-width / 2.0), 2.0 ** (width / 2.0)
    # Truncated, then clamped (the same as clamped, then truncated, for positive values).
    # numpy 1.24 converts float64 to int32 far quicker than to int64 here, and gathers with
    # int64 (intp) indices far quicker than with int32 ones.
    lo = np.clip((a * i).astype(np.int32), 1, n - 1).astype(np.intp)
    hi = np.clip((b * i).astype(np.int32), 1, n - 1).astype(np.intp)
    # Bins whose band is themselves alone keep their value: they lie at the bottom.
    kept = int(np.count_nonzero(hi <= lo))
    return lo[kept:], hi[kept:] + 1, 1.0 / (hi[kept:] - lo[kept:] + 1), kept


def smooth(x, edges):
    """As it is usually written: fresh arrays for every step."""
    lo, end, inverse_count, kept = edges
    prefix = np.empty(len(x) + 1)
    prefix[0] = 0.0
    np.cumsum(np.exp(x * LN10_OVER_10), out=prefix[1:])
    out = x.copy()
    out[1 + kept:] = 10.0 * np.log10((prefix[end] - prefix[lo]) * inverse_count + 1e-20)
    return out


def work_arrays(n, edges):
    m = len(edges[0])
    return np.empty(n), np.empty(n + 1), np.empty(m), np.empty(m), np.empty(n)


def smooth_in_place(x, edges, work):
    """numpy at its best: every step into arrays made once per size (as ours keeps its
    scratch), so no step allocates or touches fresh pages."""
    lo, end, inverse_count, kept = edges
    power, prefix, upper, lower, out = work
    np.multiply(x, LN10_OVER_10, out=power)
    np.exp(power, out=power)
    prefix[0] = 0.0
    np.cumsum(power, out=prefix[1:])
    np.take(prefix, end, out=upper)
    np.take(prefix, lo, out=lower)
    np.subtract(upper, lower, out=upper)
    np.multiply(upper, inverse_count, out=upper)
    np.add(upper, 1e-20, out=upper)
    np.log10(upper, out=upper)
    out[:1 + kept] = x[:1 + kept]
    np.multiply(upper, 10.0, out=out[1 + kept:])
    return out


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    bench = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "build", "bench", "sorvex_bench")

    with tempfile.TemporaryDirectory() as folder:
        env = dict(os.environ, SORVEX_BENCH_DUMP=folder)
        out = subprocess.run([bench, "--benchmark_filter=BM_SmoothSpectrum/", "--benchmark_format=json",
                              "--benchmark_repetitions=15"],
                             env=env, check=True, capture_output=True, text=True).stdout
        # The quickest of the repetitions on both sides: on a shared machine the others
        # measure the neighbours.
        cpp = {}
        for b in json.loads(out)["benchmarks"]:
            if b.get("run_type") == "iteration":
                cpp[b["run_name"]] = min(b["real_time"], cpp.get(b["run_name"], float("inf")))

        print(f"{'bins':>6} {'C++ (us)':>9} {'numpy best (us)':>16} {'ratio':>6} {'numpy plain (us)':>17} {'ratio':>6}"
              f"  max |difference| (dB)")
        for n in (8193, 65537):
            load = lambda name: np.fromfile(os.path.join(folder, f"smoothing_{name}_{n}.f32"), dtype=np.float32)
            x, ours = load("in").astype(np.float64), load("out")

            edges = band_edges(n, WIDTH)
            work = work_arrays(n, edges)
            best = smooth_in_place(x, edges, work).astype(np.float32)
            difference = float(np.max(np.abs(best - ours)))
            assert np.array_equal(best, smooth(x, edges).astype(np.float32))

            def timed(action):
                return 1e6 * min(timeit.repeat(action, number=20, repeat=15)) / 20

            best_us = timed(lambda: smooth_in_place(x, edges, work))
            plain_us = timed(lambda: smooth(x, band_edges(n, WIDTH)))
            cpp_us = cpp[f"BM_SmoothSpectrum/{n}"]
            print(f"{n:>6} {cpp_us:>9.1f} {best_us:>16.1f} {best_us / cpp_us:>5.1f}x {plain_us:>17.1f} "
                  f"{plain_us / cpp_us:>5.1f}x  {difference:.1e}")


if __name__ == "__main__":
    main()
