#!/usr/bin/env bash
# Builds the Debian package from a built tree and checks what it holds and what it needs.
#   tests/scripts/package_test.sh BUILD_DIR
set -euo pipefail
build=$1
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1; then
  cat "$out/cpack.log"
  exit 1
fi
deb=$(ls "$out"/*.deb)
contents=$(dpkg-deb -c "$deb")
for f in ./usr/bin/quorvex ./usr/bin/qvdump ./usr/bin/qvlayers \
         ./usr/share/applications/quorvex.desktop \
         ./usr/share/icons/hicolor/scalable/apps/quorvex.svg \
         ./usr/share/mime/packages/quorvex-layers.xml; do
  if ! grep -q " $f\$" <<<"$contents"; then
    echo "missing from the package: $f"
    echo "$contents"
    exit 1
  fi
done
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libqt6widgets6 libjpeg62-turbo libpng16-16 zlib1g libdeflate0 liblcms2-2; do
  if ! grep -q "$lib" <<<"$depends"; then
    echo "the package does not depend on $lib: $depends"
    exit 1
  fi
done
echo "$(basename "$deb") depends on: $depends"
