#!/usr/bin/env bash
# Every C++ file of the tree (tracked, or new and not ignored) formatted as .clang-format says.
# Build folders are ignored by git and so never looked at; outside a git checkout they are skipped
# by name. With --fix, formats the files that differ instead of failing.
set -euo pipefail
cd "$(dirname "$0")/../.."
clang_format=${CLANG_FORMAT:-clang-format-14}
list_sources() {
  if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files --cached --others --exclude-standard -- '*.cc' '*.h'
  else
    find . \( -path './build*' -o -path './out' -o -path './.git' \) -prune -o \
      -type f \( -name '*.cc' -o -name '*.h' \) -print | sed 's|^\./||' | sort
  fi
}
mapfile -t files < <(list_sources | while read -r f; do [[ -f $f ]] && echo "$f"; done)
unformatted=()
for file in "${files[@]}"; do
  "$clang_format" --dry-run --Werror "$file" 2>/dev/null || unformatted+=("$file")
done
echo "${#files[@]} files checked, ${#unformatted[@]} not formatted"
if ((${#unformatted[@]})) && [[ ${1:-} == --fix ]]; then
  "$clang_format" -i "${unformatted[@]}"
  printf '  formatted %s\n' "${unformatted[@]}"
  exit 0
fi
if ((${#unformatted[@]})); then
  printf '  %s\n' "${unformatted[@]}"
  echo "run: scripts/ci/format.sh --fix   (or $clang_format --dry-run <file> to see why)" >&2
  exit 1
fi
