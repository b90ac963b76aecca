#!/usr/bin/env bash
# Every C++ file of the tree (tracked, or new and not ignored) formatted as .clang-format says.
# Build folders are ignored by git and so never looked at.
set -euo pipefail
cd "$(dirname "$0")/../.."
clang_format=${CLANG_FORMAT:-clang-format-14}
mapfile -t files < <(git ls-files --cached --others --exclude-standard -- '*.cc' '*.h' |
  while read -r f; do [[ -f $f ]] && echo "$f"; done)
unformatted=()
for file in "${files[@]}"; do
  "$clang_format" --dry-run --Werror "$file" 2>/dev/null || unformatted+=("$file")
done
echo "${#files[@]} files checked, ${#unformatted[@]} not formatted"
if ((${#unformatted[@]})); then
  printf '  %s\n' "${unformatted[@]}"
  echo "run: $clang_format -i <file>   (or show the change with --dry-run)" >&2
  exit 1
fi
