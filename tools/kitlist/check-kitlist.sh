#!/bin/sh
# Builds a small tree of kit folders and checks the lines kitlist prints: kits of the first folder,
# then of the second, a duplicate name, a custom kit, skipped sub-folders and a missing folder.
set -u
kitlist=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
kit() { mkdir -p "$(dirname "$1")"; printf '{"format":"%s","version":1,"name":"%s"}' "$3" "$2" > "$1"; }
kit "$dir/Lib/a.json" "Alpha" halvek-kit
kit "$dir/Lib/Sub/n.json" "Nested" halvek-kit
kit "$dir/Lib/grooves/g.json" "InGrooves" halvek-kit
kit "$dir/Lib/deep/two/d.json" "TwoDeep" halvek-kit
kit "$dir/More/a.json" "Alpha" halvek-kit
kit "$dir/More/c.json" "Custom" halvek-custom-kit

expected=$(printf 'Alpha\t%s\tLib\t-\t-\nNested\t%s\tLib\t-\t-\nAlpha\t%s\tMore\tduplicate\t-\nCustom\t%s\tMore\t-\tcustom\nmissing\t%s' \
  "$dir/Lib/a.json" "$dir/Lib/Sub/n.json" "$dir/More/a.json" "$dir/More/c.json" "$dir/Gone")
out=$("$kitlist" "$dir/Lib" "$dir/More" "$dir/Gone") || { echo "FAIL: kitlist exited non-zero"; exit 1; }
[ "$out" = "$expected" ] || { echo "FAIL: kitlist printed"; echo "$out"; echo "expected"; echo "$expected"; exit 1; }
echo "kitlist: ok"
