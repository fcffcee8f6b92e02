#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the main job need.
# Packages already present are skipped, so this is quick on a prepared machine.
set -euo pipefail

PACKAGES=(
  build-essential g++ clang cmake ninja-build pkg-config ccache
  libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev libxxhash-dev libmbedtls-dev uuid-dev libgc-dev liblz4-dev libsparsehash-dev lzma-dev liblzma-dev
  rapidjson-dev libxml2-dev libpcre2-dev libicu-dev libfontconfig-dev fonts-dejavu-core libfreetype-dev fonts-wqy-zenhei
  libtbb-dev curl ca-certificates openssl locales
  libpng-dev libsdl2-dev xvfb xauth
  libjpeg62-turbo-dev libtinyexr-dev libastcenc-dev
  libmimalloc-dev libjemalloc-dev
  libegl-dev libgles-dev libegl-mesa0 libgles2 libgl1-mesa-dri
  libglu1-mesa-dev
  libchipmunk-dev libpolyclipping-dev libboost-dev libimgui-dev
  libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libsndfile1-dev libsamplerate0-dev
  libespeak-ng-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" != "0" ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# A decimal-comma locale, so the tests that parse numbers can show they ignore the C locale.
TEST_LOCALE="de_DE.UTF-8"
if ! locale -a 2>/dev/null | grep -qix "de_DE.utf8"; then
  echo "setup: generating the $TEST_LOCALE locale"
  SUDO=""
  if [ "$(id -u)" != "0" ]; then SUDO="sudo"; fi
  if grep -q "^# *$TEST_LOCALE UTF-8" /etc/locale.gen; then
    $SUDO sed -i "s/^# *$TEST_LOCALE UTF-8/$TEST_LOCALE UTF-8/" /etc/locale.gen
  elif ! grep -q "^$TEST_LOCALE UTF-8" /etc/locale.gen; then
    echo "$TEST_LOCALE UTF-8" | $SUDO tee -a /etc/locale.gen >/dev/null
  fi
  $SUDO locale-gen
fi
