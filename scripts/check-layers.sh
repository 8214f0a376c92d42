#!/usr/bin/env bash
# check-layers.sh [ROOT]: the layers run one way: core <- platform (with platform/net) <- graphics
# <- ui <- client. Refuses every #include "..." (or <...> naming one of those folders) in a product
# folder (and in its test folder under tests/) that names a folder of a higher layer or climbs with
# "..", every library in the CMakeLists of a layer that links a higher one or repeats itself
# (LINK_INTERFACE_MULTIPLICITY), and every layer test program that links another layer's library.
# Exits 1 and lists the offending lines; 0 when the tree is clean.
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
layers=(core platform graphics ui client)

rank() {
  local i
  for i in "${!layers[@]}"; do
    [ "${layers[$i]}" = "$1" ] && { echo "$i"; return; }
  done
  echo -1
}

bad=0
refuse() {
  echo "check-layers: $1" >&2
  bad=1
}

for layer in "${layers[@]}"; do
  mine=$(rank "$layer")
  for dir in "$root/$layer" "$root/tests/$layer"; do
    [ -d "$dir" ] || continue
    # Every spelling of an include of a quoted name: spaces around '#' and before the name.
    while IFS= read -r hit; do
      file=${hit%%:*}
      rest=${hit#*:}
      n=${rest%%:*}
      line=${rest#*:}
      rel=${file#"$root"/}
      if [[ $line =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([^\"]*)\" ]]; then
        target=${BASH_REMATCH[1]}
      elif [[ $line =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\<([^\>]*)\> ]]; then
        target=${BASH_REMATCH[1]}
        [ "$(rank "${target%%/*}")" -ge 0 ] || continue   # a system header
      else
        continue
      fi
      if [[ $target == *..* ]]; then
        refuse "$rel:$n: includes \"$target\" (no climbing out of a folder)"
        continue
      fi
      top=${target%%/*}
      [ "$top" = "$target" ] && continue   # a header beside the file
      theirs=$(rank "$top")
      if [ "$theirs" -gt "$mine" ]; then
        refuse "$rel:$n: $layer includes \"$target\" of the higher layer $top"
      fi
    done < <(grep -rnE --include='*.h' --include='*.cpp' --include='*.hpp' --include='*.inc' \
               '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]' "$dir" || true)
  done

  cm="$root/$layer/CMakeLists.txt"
  [ -f "$cm" ] || continue
  if grep -n 'LINK_INTERFACE_MULTIPLICITY' "$cm" >/dev/null; then
    refuse "${cm#"$root"/}: repeats libraries on the link line (LINK_INTERFACE_MULTIPLICITY)"
  fi
  # Library names of our layers in link commands: zqw_<layer>.
  while IFS= read -r hit; do
    lib=${hit#*zqw_}
    theirs=$(rank "$lib")
    if [ "$theirs" -ge "$mine" ] && [ "$lib" != "$layer" ]; then
      refuse "${cm#"$root"/}: the $layer library links zqw_$lib, which is not below it"
    fi
  done < <(grep -v '^[[:space:]]*#' "$cm" | grep -o 'zqw_[a-z]*' | sort -u)
done

# Each layer's test program links that layer (and so only those below it).
tcm="$root/tests/CMakeLists.txt"
if [ -f "$tcm" ]; then
  while read -r folder lib; do
    [ "$lib" = "zqw_${folder%%/*}" ] || refuse "tests/CMakeLists.txt: the $folder tests link $lib"
  done < <(sed -n 's/^[[:space:]]*zqw_tests(\([a-z/]*\)[[:space:]]\{1,\}\([a-z_]*\)).*/\1 \2/p' "$tcm")
fi

if [ "$bad" -ne 0 ]; then
  echo "check-layers: refused (see above)" >&2
  exit 1
fi
echo "check-layers: every include and link runs down the layers"
