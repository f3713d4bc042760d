#!/usr/bin/env bash
# Checks the report files of a sanitizer run (tools/sanitize.sh): true when they hold no
# report, only the counts of the leaks tools/lsan-suppressions.txt lets pass, and those of
# fontconfig and SDL within what their one-off leaks ever were: more is a leak of ours
# made inside the library, and fails like any report.
set -euo pipefail
folder="$1"
shopt -s nullglob
status=0
for file in "$folder"/*; do
  if ! awk '
      /^-+$/ || /^Suppressions used:/ || /count +bytes template/ { next }
      $3 == "libfontconfig.so" && $1 <= 2 && $2 <= 288 { next }
      $3 == "libSDL2-2.0.so" && $1 <= 3 && $2 <= 232 { next }
      $3 ~ /^(swrast_dri|libLLVM-15|libEGL_mesa|libGLX_mesa|libglapi)\.so$/ { next }
      NF > 0 { bad = 1 }
      END { exit bad }' "$file"; then
    echo "sanitizer report: $file" >&2
    status=1
  fi
done
exit "$status"
