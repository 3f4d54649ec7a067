#!/usr/bin/env bash
# Every file a command sequence writes, recorded once and compared after each
# change: a restructuring must leave them byte for byte as they were.
#
#   bench/compare_outputs.sh record DIR [BUILD]   keeps the outputs' digests in DIR
#   bench/compare_outputs.sh compare DIR [BUILD]  runs again and compares with DIR
#
# BUILD is the build folder (default build/) holding velmora-cli and
# bench/gen_network. The cases: the example network and generated noisy
# networks of 20, 200 and 1000 points, constrained and free, with and without
# the distance reduction (1000 points: two of the four, their dump files run
# to gigabytes). Each runs
#   provisional adjust2d adjust2d adjust2d adjust1d adjust1d radiate plot
# and every file it leaves (the dumps of the last click of each adjustment),
# with the standard output, standard error and exit status, is compared.
# Files below 4 MB are kept whole in DIR so that a difference can be shown.
# SIZES="20 200" limits the generated networks for a quicker check.
set -euo pipefail

mode="${1:-}"
dir="${2:-}"
if [[ "$mode" != record && "$mode" != compare ]] || [[ -z "$dir" ]]; then
  sed -n '2,17p' "$0" | sed 's/^# \{0,1\}//'
  exit 2
fi
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${3:-$root/build}" && pwd)"
cli="$build/velmora-cli"
gen="$build/bench/gen_network"
[[ -x "$cli" && -x "$gen" ]] || { echo "no $cli or $gen: build first" >&2; exit 2; }
sizes="${SIZES:-20 200 1000}"
mkdir -p "$dir"
dir="$(cd "$dir" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen

commands=(provisional adjust2d adjust2d adjust2d adjust1d adjust1d radiate)

# case name, source (example or a point count), options
cases=()
for opts in "" "--free" "--reduce" "--free --reduce"; do
  cases+=("example|example|$opts")
done
for n in $sizes; do
  if [[ "$n" -ge 1000 ]]; then
    variants=("--reduce" "--free")
  else
    variants=("" "--free" "--reduce" "--free --reduce")
  fi
  for opts in "${variants[@]}"; do
    cases+=("net$n|$n|$opts")
  done
done

failed=0
for c in "${cases[@]}"; do
  IFS='|' read -r name source opts <<<"$c"
  label="$name${opts// /}"
  label="${label//--/_}"
  run="$work/$label"
  mkdir -p "$run"
  if [[ "$source" == example ]]; then
    cp "$root/examples/retea.RAW" "$root/examples/retea.REP" "$run/"
    base=retea
  else
    "$gen" "$source" "$run/net" --noise --seed 7 >/dev/null
    base=net
  fi
  # The exit status is one of the outputs: a run that ends with 1 or 3 goes on.
  status=0
  # shellcheck disable=SC2086
  (cd "$run" && "$cli" $opts "$base.RAW" "${commands[@]}" plot "$base.png" </dev/null >"$run/stdout.txt" \
    2>"$run/stderr.txt") || status=$?
  echo "$status" >"$run/status.txt"
  manifest="$run/manifest.txt"
  (cd "$run" && find . -maxdepth 1 -type f ! -name manifest.txt -printf '%f\n' | LC_ALL=C sort | while read -r f; do
    printf '%s  %s\n' "$(sha256sum "$f" | cut -d' ' -f1)" "$f"
  done) >"$manifest"

  if [[ "$mode" == record ]]; then
    rm -rf "${dir:?}/$label"
    mkdir -p "$dir/$label"
    cp "$manifest" "$dir/$label/"
    find "$run" -maxdepth 1 -type f -size -4M ! -name manifest.txt -exec cp {} "$dir/$label/" \;
    echo "recorded $label ($(wc -l <"$manifest") files)"
  else
    if [[ ! -f "$dir/$label/manifest.txt" ]]; then
      echo "$label: nothing recorded" >&2
      failed=1
    elif diff -q "$dir/$label/manifest.txt" "$manifest" >/dev/null; then
      echo "same     $label ($(wc -l <"$manifest") files)"
    else
      failed=1
      echo "DIFFERS  $label"
      diff "$dir/$label/manifest.txt" "$manifest" | sed 's/^/    /' | head -40 || true
      # Show the first difference of each kept file that changed.
      join -j 2 <(sort -k2 "$dir/$label/manifest.txt") <(sort -k2 "$manifest") | while read -r f a b; do
        if [[ "$a" != "$b" && -f "$dir/$label/$f" ]]; then
          echo "    --- $f"
          diff "$dir/$label/$f" "$run/$f" | head -12 | sed 's/^/    /' || true
        fi
      done
    fi
  fi
  rm -rf "$run"
done
exit "$failed"
