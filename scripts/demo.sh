#!/bin/sh
# Starts the utility in this terminal from a scratch directory.
set -eu
BUILD=${1:-build}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
DEMO="$ROOT/demo"
mkdir -p "$DEMO"
cd "$DEMO"
exec "$ROOT/$BUILD/hx715util"
