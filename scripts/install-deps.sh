#!/usr/bin/env bash
# Installs every Debian 12 package the project builds, tests and benchmarks with.
# Does nothing when they are all present; otherwise one apt-get update, non-interactive.
set -euo pipefail

packages=(
  build-essential g++ cmake ninja-build pkg-config ccache git
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-webengine-dev qt6-webengine-dev-tools
  libqscintilla2-qt6-dev libgl-dev qtkeychain-qt6-dev
  libcurl4-openssl-dev libssl-dev libpcre2-dev libstb-dev zlib1g-dev libdeflate-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev libcpp-httplib-dev
  fonts-noto-cjk curl openssl xvfb xauth xdotool qt6-translations-l10n wget wget2 time
  libgumbo-dev libuchardet-dev nlohmann-json3-dev libxml2-dev rapidjson-dev
  clang libclang-rt-14-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
