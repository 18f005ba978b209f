#!/usr/bin/python3
"""Times the sweep deconvolution against scipy.signal.fftconvolve on the same data.

Runs the C++ benchmark BM_SweepDeconvolve (which writes its recording, inverse filter and
impulse as raw float32 into a temporary folder), checks that scipy's convolution of the
same recording and filter gives the same impulse, then times scipy on it and prints both.

Usage: /usr/bin/python3 bench/fftconvolve_compare.py [path/to/sorvex_bench]
Needs numpy and scipy: Debian's python3-scipy, for the system Python /usr/bin/python3.
"""
import json
import os
import subprocess
import sys
import tempfile
import timeit

import numpy as np
from scipy import signal


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    bench = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "build", "bench", "sorvex_bench")

    with tempfile.TemporaryDirectory() as folder:
        env = dict(os.environ, SORVEX_BENCH_DUMP=folder)
        out = subprocess.run([bench, "--benchmark_filter=BM_SweepDeconvolve", "--benchmark_format=json",
                              "--benchmark_repetitions=5", "--benchmark_report_aggregates_only=true"],
                             env=env, check=True, capture_output=True, text=True).stdout
        cpp = {b["run_name"]: b["real_time"] for b in json.loads(out)["benchmarks"] if b.get("aggregate_name") == "median"}

        print(f"{'sweep':>6} {'samples':>16} {'C++ (ms)':>9} {'scipy (ms)':>10} {'ratio':>6}  max |difference| / peak")
        for seconds in (1, 5):
            load = lambda name: np.fromfile(os.path.join(folder, f"{name}_{seconds}s.f32"), dtype=np.float32)
            recording, inverse, impulse = load("recording"), load("inverse"), load("impulse")

            reference = signal.fftconvolve(recording, inverse)
            n = len(reference)
            difference = np.max(np.abs(reference - impulse[:n])) / np.max(np.abs(reference))

            runs = timeit.repeat(lambda: signal.fftconvolve(recording, inverse), number=1, repeat=25)
            scipy_ms = 1000.0 * float(np.median(runs))
            cpp_ms = cpp[f"BM_SweepDeconvolve/{seconds}"]
            print(f"{seconds:>5}s {len(recording):>7}+{len(inverse):<7} {cpp_ms:>9.2f} {scipy_ms:>10.2f} "
                  f"{scipy_ms / cpp_ms:>5.2f}x  {difference:.1e}")


if __name__ == "__main__":
    main()
