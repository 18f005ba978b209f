#!/usr/bin/python3
"""Times saving and loading a measured session against Python's json on the same file.

Runs the C++ benchmarks SessionFileSave and SessionFileLoad (which copy the file they
write into a temporary folder), then times Python's json (its C accelerator) loading that
file into objects and dumping them back to a file in the same two-space layout, and prints
both with the ratio of the sums.

Usage: /usr/bin/python3 bench/session_json_compare.py [path/to/sorvex_bench]
Needs only the standard library.
"""
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time


def timed(action, repeat):
    runs = []
    for _ in range(repeat):
        start = time.perf_counter()
        action()
        runs.append(time.perf_counter() - start)
    return 1000.0 * statistics.median(runs)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    bench = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "build", "bench", "sorvex_bench")

    with tempfile.TemporaryDirectory() as folder:
        env = dict(os.environ, SORVEX_BENCH_DUMP=folder)
        out = subprocess.run([bench, "--benchmark_filter=SessionFile(Save|Load)/", "--benchmark_format=json",
                              "--benchmark_repetitions=5", "--benchmark_report_aggregates_only=true"],
                             env=env, check=True, capture_output=True, text=True).stdout
        cpp = {b["run_name"]: b["real_time"] for b in json.loads(out)["benchmarks"] if b.get("aggregate_name") == "median"}

        print(f"{'channels':>8} {'MB':>6} {'C++ save':>9} {'C++ load':>9} {'py dump':>9} {'py load':>9} {'ratio':>6}  (ms)")
        for channels in (8, 19):
            path = os.path.join(folder, f"session_{channels}.sorvex")
            written = os.path.join(folder, "python.json")
            with open(path, encoding="utf-8") as f:
                session = json.load(f)

            def load():
                with open(path, encoding="utf-8") as f:
                    json.load(f)

            def dump():
                with open(written, "w", encoding="utf-8", newline="\r\n") as f:
                    json.dump(session, f, indent=2, ensure_ascii=False)

            py_load, py_dump = timed(load, 5), timed(dump, 5)
            save, load_ms = cpp[f"SessionFileSave/{channels}"], cpp[f"SessionFileLoad/{channels}"]
            print(f"{channels:>8} {os.path.getsize(path) / 1e6:>6.1f} {save:>9.1f} {load_ms:>9.1f} {py_dump:>9.1f} "
                  f"{py_load:>9.1f} {(py_dump + py_load) / (save + load_ms):>5.1f}x")


if __name__ == "__main__":
    main()
