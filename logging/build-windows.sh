#!/usr/bin/env bash
# Cross-compiles and links the Windows DLL of Quillet (compile and link only,
# nothing is run). Needs the Debian package g++-mingw-w64-x86-64.
# Usage: logging/build-windows.sh [build-folder]   (default: build-windows)
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
out=${1:-build-windows}
jobs=$(nproc 2>/dev/null || echo 4)
cmake -S "$here" -B "$out" -DCMAKE_TOOLCHAIN_FILE="$here/mingw-w64-x86_64.cmake" \
      -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$out" -j "$jobs"
# The six entry points must be exported under their plain names.
exports=$(x86_64-w64-mingw32-objdump -p "$out/quillet.dll")
for name in CONFIGURE TRACE DEBUG INFO WARN FAIL; do
  if ! grep -Eq "\]\s+$name\$" <<<"$exports"; then
    echo "quillet.dll does not export $name" >&2
    exit 1
  fi
done
echo "quillet.dll built: $out/quillet.dll"
