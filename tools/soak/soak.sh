#!/usr/bin/env bash
# Money soak and crash harness.
#   soak.sh --short        a few hundred operations and a few kills (the test suite's run)
#   soak.sh --long         10,000 operations, 200 kills and 10 collections
#   soak.sh [soak options] anything the soak program takes (see soak --help)
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD_DIR="${SOAK_BUILD_DIR:-$ROOT/build}"
WORK="${SOAK_WORK:-$(mktemp -d "${TMPDIR:-/tmp}/vireska-soak-XXXXXX")}"

args=()
case "${1:-}" in
  --short) shift; args=(--ops 300 --kills 3) ;;
  --long) shift; args=(--ops 10000 --kills 200 --collections 10) ;;
esac

export QT_QPA_PLATFORM=offscreen
status=0
"$BUILD_DIR/tools/soak/soak" --station "$BUILD_DIR/tools/soak/soak_station" --source "$ROOT" \
  --work "$WORK" "${args[@]}" "$@" || status=$?
if [[ $status -eq 0 && -z "${SOAK_KEEP:-}" ]]; then
  rm -rf "$WORK"
else
  echo "data folder kept: $WORK"
fi
exit $status
