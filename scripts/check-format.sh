#!/bin/sh
# Fails, naming the files, when a C++ file of the tree differs from what
# clang-format (.clang-format at the top) makes of it. With --fix, formats them.
set -eu
cd "$(dirname "$0")/.."
files=$(git ls-files '*.cpp' '*.h' 2>/dev/null || find . -path ./build -prune -o \( -name '*.cpp' -o -name '*.h' \) -print)
if [ "${1:-}" = "--fix" ]; then
    printf '%s\n' $files | xargs clang-format -i
    exit 0
fi
bad=""
for f in $files; do
    [ -f "$f" ] || continue
    if ! clang-format --dry-run -Werror "$f" >/dev/null 2>&1; then
        bad="$bad $f"
    fi
done
if [ -n "$bad" ]; then
    echo "check-format: not formatted (run scripts/check-format.sh --fix):$bad" >&2
    exit 1
fi
echo "check-format: every C++ file is formatted"
