#!/usr/bin/env bash
# The format gate: fails, naming every file and line, when a C++ source differs from what
# clang-format makes of it under .clang-format. It uses the clang-format of Debian 12
# (installed by scripts/install-deps.sh), so every machine judges alike.
set -euo pipefail
cd "$(dirname "$0")/.."
formatter=clang-format-14
command -v "$formatter" >/dev/null ||
  { echo "check-format: $formatter is missing; scripts/install-deps.sh installs it" >&2; exit 1; }

# The sources are the tracked and the new files that git does not ignore (build folders
# are); outside a git checkout, every one below the folder except the build folders.
list_sources() {
  if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files -z --cached --others --exclude-standard -- '*.cpp' '*.h'
  else
    find . \( -path ./.git -o -path './build*' -o -path ./out \) -prune -o \
      -type f \( -name '*.cpp' -o -name '*.h' \) -print0
  fi
}

sources=()
while IFS= read -r -d '' file; do
  [ -f "$file" ] && sources+=("$file") # a file deleted but not yet committed is skipped
done < <(list_sources)
"$formatter" --dry-run -Werror "${sources[@]}"
echo "check-format: all ${#sources[@]} C++ sources follow .clang-format"
