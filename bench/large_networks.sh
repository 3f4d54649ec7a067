#!/usr/bin/env bash
# Whole runs with the matrix files off on generated networks of 1000, 10,000
# and 50,000 points: provisional coordinates, one plane and one height
# iteration, each size in a process of its own.
#   bench/large_networks.sh [BUILD] [SIZES...]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
shift || true
sizes=("$@")
[[ ${#sizes[@]} -gt 0 ]] || sizes=(1000 10000 50000)
for n in "${sizes[@]}"; do
  for mode in constrained free; do
    "$build/bench/bench_large_network" "$n" "$mode"
  done
done
