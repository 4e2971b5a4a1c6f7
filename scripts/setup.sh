#!/usr/bin/env bash
# Installs the Debian packages the build, the demo and the tests need: only the missing ones.
# Safe to run again; `apt-get update` runs only when something has to be installed.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  libspdlog-dev libfmt-dev nlohmann-json3-dev libboost-dev
  libwxgtk3.2-dev libgtk-3-dev wx3.2-i18n libcurl4-openssl-dev libssl-dev libtbb-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libeigen3-dev libtinyobjloader-dev libpng-dev libjpeg-dev zlib1g-dev
  libcpp-httplib-dev fonts-wqy-microhei
  libdeflate-dev libminizip-dev 7zip unzip
  xvfb xauth x11-utils time python3
  clang libclang-rt-dev llvm
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
