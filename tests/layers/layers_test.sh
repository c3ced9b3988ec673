#!/usr/bin/env bash
# The includes of src/ all point down the house (scripts/check-layers), and
# the check finds each kind of wrong arrow in a small house of its own.
set -euo pipefail
root=$1
check=$root/scripts/check-layers

"$check" "$root/src" >/dev/null

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# A file, what it includes, and what the check says of it (empty: accepted).
cases=(
  'core/a.cpp|rules/b.h|points up the house'
  'core/ui/a.cpp|rules/b.h|points up the house'
  'rules/a.cpp|reference/b.h|points up the house'
  'export/a.cpp|import/b.h|joins two rooms of one floor'
  'entry/ui/a.cpp|export/ui/b.h|joins two rooms of one floor'
  'export/a.cpp|core/ui/b.h|an engine includes screens'
  'entry/a.cpp|entry/ui/b.h|an engine includes screens'
  'entry/ui/a.cpp|entry/b.h|'
  'entry/ui/a.cpp|reference/ui/b.h|'
  'export/a.cpp|reference/b.h|'
  'app/a.cpp|admin/ui/b.h|'
  'cli/a.cpp|admin/b.h|'
  'annex/a.cpp|core/b.h|rooms without a floor'
)
failed=0
for c in "${cases[@]}"; do
  IFS='|' read -r file include verdict <<<"$c"
  rm -rf "$tmp/src"
  mkdir -p "$tmp/src/$(dirname "$file")"
  printf '#include "%s"\n' "$include" >"$tmp/src/$file"
  if out=$("$check" "$tmp/src" 2>&1); then said=""; else said=$out; fi
  if [ -z "$verdict" ] && [ -n "$said" ]; then
    echo "FAIL: $file including $include was refused: $said"
    failed=$((failed + 1))
  elif [ -n "$verdict" ] && ! grep -qF "$verdict" <<<"$said"; then
    echo "FAIL: $file including $include: expected \"$verdict\", got: ${said:-accepted}"
    failed=$((failed + 1))
  fi
done
[ "$failed" -eq 0 ]
