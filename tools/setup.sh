#!/usr/bin/env bash
# Installs what building and testing need, from Debian's packages, when it is
# missing. Safe to run again; it installs nothing that is already there.
set -euo pipefail

packages=(
  cmake ninja-build g++ libgtest-dev libgmock-dev util-linux  # build and tests
  pkgconf nettle-dev                                          # the undo journal's SHA-256
  clang libclang-rt-14-dev                                    # fuzz targets
  strace                                                      # fault injection
  cups cups-client cups-ipp-utils libcups2-dev               # tests against CUPS
  ghostscript                                                 # the test label rendered
  scdoc                                                       # manual pages
  time                                                        # benchmarks' peak memory
  jq                                                          # the README's script example
  build-essential debhelper dpkg-dev fakeroot bash-completion # the Debian package
  lintian devscripts                                          # its checks (hardening-check)
  ansible-core ansible-lint                                   # the collection kelvox.labels
  openssh-server openssh-client sudo                          # its fleet test over SSH
  pylint python3-voluptuous python3-pycodestyle yamllint python3-pytest  # ansible-test sanity, units
  cockpit-ws cockpit-bridge cockpit-system sudo chromium chromium-driver python3-selenium  # the Cockpit page's test
)
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" \
    || missing+=("$package")
done
# npm fetches axe-core for the Cockpit page's test; a Node.js from elsewhere
# may bring its own.
command -v npm >/dev/null || missing+=(npm)
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  apt-get update
  DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}"
fi
