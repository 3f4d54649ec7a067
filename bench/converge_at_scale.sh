#!/usr/bin/env bash
# Whole headless runs with the matrix files off on generated noisy networks,
# every size side by side in one table: the wall time and the peak memory of
#   provisional converge2d converge1d     (the whole run)
#   provisional adjust2d                  (one plane click: less the provisional alone)
#   provisional adjust1d                  (one height click, likewise)
# each in a process of its own, measured by GNU time. A command that
# velmora-cli does not know yet shows as "-".
#   bench/converge_at_scale.sh [BUILD] [SIZES...]    (default 10000 50000 100000)
# The networks have one control point in 20 and the noise of a field survey
# (5 cc, 2 mm + 2 ppm); NOISE=0 generates them without noise.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
shift || true
sizes=("$@")
[[ ${#sizes[@]} -gt 0 ]] || sizes=(10000 50000 100000)
cli="$build/velmora-cli"
gen="$build/bench/gen_network"
[[ -x "$cli" && -x "$gen" ]] || { echo "no $cli or $gen: build first" >&2; exit 2; }
[[ -x /usr/bin/time ]] || { echo "GNU time (/usr/bin/time) is needed" >&2; exit 2; }
noise=(--noise --ppm 2 --control-every 20)
[[ "${NOISE:-1}" == 0 ]] && noise=(--control-every 20)
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# One run in a fresh copy of the network: "seconds peakMB status".
run() {
  local dir="$1"
  shift
  rm -rf "$dir/run" && mkdir "$dir/run" && cp "$dir"/net.RAW "$dir"/net.REP "$dir/run/"
  local status=0
  (cd "$dir/run" && /usr/bin/time -f '%e %M' -o ../time.txt "$cli" --no-dumps net.RAW "$@" >../out.txt 2>&1) ||
    status=$?
  # GNU time puts "Command exited with non-zero status N" first on a failure.
  read -r seconds kb < <(tail -n 1 "$dir/time.txt") || { seconds=0; kb=0; }
  if grep -q "unknown command" "$dir/out.txt"; then
    echo "- - $status"
  else
    echo "$seconds $((kb / 1024)) $status"
  fi
}

printf '%-8s | %-22s | %-22s | %-22s | %-22s\n' points "provisional" "whole run" "plane click" "height click"
printf '%-8s | %-22s | %-22s | %-22s | %-22s\n' "" "s / MB / exit" "s / MB / exit" "s (net) / MB / exit" "s (net) / MB / exit"
for n in "${sizes[@]}"; do
  dir="$work/$n"
  mkdir -p "$dir"
  "$gen" "$n" "$dir/net" "${noise[@]}" >/dev/null
  read -r ps pm pe < <(run "$dir" provisional)
  read -r ws wm we < <(run "$dir" provisional converge2d converge1d)
  read -r as am ae < <(run "$dir" provisional adjust2d)
  read -r hs hm he < <(run "$dir" provisional adjust1d)
  net() { [[ "$1" == - ]] && echo - || awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a - b }'; }
  printf '%-8s | %-22s | %-22s | %-22s | %-22s\n' "$n" "$ps / $pm / $pe" "$ws / $wm / $we" \
    "$(net "$as" "$ps") / $am / $ae" "$(net "$hs" "$ps") / $hm / $he"
done
