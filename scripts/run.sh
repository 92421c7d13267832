#!/usr/bin/env bash
# Installs the dependencies, builds the tool and starts it. Arguments are passed to the tool.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh release picture_collector
exec build/release/picture_collector "$@"
