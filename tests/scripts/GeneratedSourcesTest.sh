#!/usr/bin/env bash
# GeneratedSourcesTest.sh REZC FONTCONVERT FONTS_DIR: the generators run on two copies of the
# resource sources in different folders give byte-identical files, and those equal the build's own.
set -euo pipefail
rezc=$1
fontconvert=$2
fonts=$3
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "$(dirname "$rezc")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

generate() {   # generate COPY_ROOT OUT
  local src=$1 out=$2
  mkdir -p "$src" "$out/fonts"
  cp -r "$root/resources" "$src/resources"
  mkdir -p "$src/tests/data"
  cp -r "$root/tests/data/resources" "$src/tests/data/resources"
  cp -r "$root/tests/data/layouts" "$src/tests/data/layouts"
  "$rezc" "$src/resources/Resources.list" "$out/ResourceContainer.rez" "$out/ResourceContainer.cpp"
  "$rezc" "$src/tests/data/resources/Fixtures.list" "$out/Fixtures.rez" "$out/Fixtures.cpp"
  "$rezc" "$src/tests/data/layouts/Layouts.list" "$out/LayoutFixtures.rez" "$out/LayoutFixtures.cpp"
  "$fontconvert" --defs "$src/resources/fonts/BuiltinFonts.txt" --glyphs "$src/resources/fonts/Glyphs.txt" \
    --sources "$fonts" --out "$out/fonts"
}

generate "$work/first/zqw" "$work/out1"
generate "$work/elsewhere/deeper/copy" "$work/out2"
diff -r "$work/out1" "$work/out2"
for f in ResourceContainer.cpp ResourceContainer.rez Fixtures.cpp Fixtures.rez LayoutFixtures.cpp LayoutFixtures.rez \
  fonts/BuiltinFontData.cpp fonts/kFontQuillenta.fnt; do
  cmp "$work/out1/$f" "$build/generated/$f"
done
if grep -rl -e "$work" -e "$root" -e "$build" "$work/out1"; then
  echo "FAIL: a generated file names a folder of this machine"
  exit 1
fi
echo "ok"
