#!/usr/bin/env bash
# Installs the dependencies, builds the tool and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh release
if [ -x build/release/picture_collector ]; then
  exec build/release/picture_collector "$@"
fi
echo "The libraries and tests are built; the application window is not part of the build yet."
