"""What the scripts that time Pillow beside a benchmark binary share."""
import json
import subprocess
import time


def best_ms(fn, repeats=5):
    """The best of `repeats` runs of fn(), in milliseconds."""
    best = float("inf")
    for _ in range(repeats):
        start = time.perf_counter()
        fn()
        best = min(best, time.perf_counter() - start)
    return best * 1000.0


def benchmark_medians(binary, benchmark_filter=None, repetitions=3, aggregate="median"):
    """Runs a Google Benchmark binary `repetitions` times and returns the
    median real time of each benchmark (or another aggregate the binary
    computes, such as a "min" statistic), by run name."""
    command = [binary, "--benchmark_format=json", f"--benchmark_repetitions={repetitions}",
               "--benchmark_report_aggregates_only=true"]
    if benchmark_filter:
        command.append(f"--benchmark_filter={benchmark_filter}")
    out = subprocess.run(command, check=True, capture_output=True, text=True).stdout
    return {b["run_name"]: b["real_time"] for b in json.loads(out)["benchmarks"]
            if b.get("aggregate_name") == aggregate}
