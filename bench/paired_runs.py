"""Runs commands in turn, one run of each per round, after a warm-up round,
so that a round's ratios compare runs made moments apart on a machine whose
speed drifts by more than the differences measured. Every command runs
through sh -c, after the prepare command (not timed).

Usage: python3 bench/paired_runs.py ROUNDS OUT.json PREPARE NAME=COMMAND...
OUT.json: {"NAME": [seconds of each round], ...}
"""
import json
import subprocess
import sys
import time


def main():
    rounds, out, prepare = int(sys.argv[1]), sys.argv[2], sys.argv[3]
    commands = dict(arg.split("=", 1) for arg in sys.argv[4:])
    times = {name: [] for name in commands}
    for round_number in range(rounds + 1):
        for name, command in commands.items():
            subprocess.run(["sh", "-c", prepare], check=True)
            start = time.perf_counter()
            subprocess.run(["sh", "-c", command], stdout=subprocess.DEVNULL, check=True)
            if round_number > 0:
                times[name].append(time.perf_counter() - start)
    with open(out, "w") as file:
        json.dump(times, file)


main()
