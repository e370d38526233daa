#!/usr/bin/env bash
# Installs every Debian package the build and the tests need. Idempotent and
# non-interactive; run as root (or through sudo when available).
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  libre2-dev libcurl4-openssl-dev libexpat1-dev libzip-dev libssl-dev
  nlohmann-json3-dev liburiparser-dev libtomlplusplus-dev libjemalloc-dev libgtest-dev libgmock-dev
  tinyproxy openssl curl ca-certificates python3 clang-format
  # The SPDX licence list compiled into the program (licenses.json of the SPDX project), and the
  # schema validator the SBOM tests run.
  raku-license-spdx python3-jsonschema
  # clang and its runtime libraries build the fuzz targets (scripts/build-fuzz.sh).
  clang libclang-rt-14-dev
  # clang-tidy checks the naming convention (scripts/tidy.sh).
  clang-tidy
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: all packages present"
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ] && command -v sudo >/dev/null 2>&1; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
# tinyproxy's package starts a system service; the tests run their own instances. The service
# is stopped through the service manager only: tinyproxy processes of others are left alone.
if command -v systemctl >/dev/null 2>&1 && [ -d /run/systemd/system ]; then
  $SUDO systemctl disable --now tinyproxy >/dev/null 2>&1 || true
elif command -v service >/dev/null 2>&1; then
  $SUDO service tinyproxy stop >/dev/null 2>&1 || true
fi
echo "setup: installed ${missing[*]}"
