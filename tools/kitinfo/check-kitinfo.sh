#!/bin/sh
# Writes the example kits and checks what kitinfo prints for each: summaries of the good kits and
# the reader's exact error text for each broken one.
set -u
kitfixtures=$1
kitinfo=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$kitfixtures" "$dir" || exit 1
failures=0

expect_ok() { # path pattern [options]
    path=$1; pattern=$2; shift 2
    if ! out=$("$kitinfo" "$@" "$path" 2>&1); then
        echo "FAIL: kitinfo $path exited 1: $out"; failures=$((failures + 1)); return
    fi
    echo "$out" | grep -q -- "$pattern" || { echo "FAIL: $path lacks '$pattern'"; echo "$out"; failures=$((failures + 1)); }
}

expect_error() { # path expected-text
    out=$("$kitinfo" "$1" 2>&1) && { echo "FAIL: kitinfo $1 exited 0"; failures=$((failures + 1)); return; }
    [ "$out" = "$2" ] || { echo "FAIL: $1 gave '$out', expected '$2'"; failures=$((failures + 1)); }
}

expect_ok "$dir/plain/Plain.json" "natural facts: 2 entries"
expect_ok "$dir/plain/Plain.json" "qualified plain.kick"
expect_ok "$dir/packed/Packed.hkit" "samples: $dir/packed/Packed.hkit (found)"
expect_ok "$dir/sealed/Sealed.json" 'kit "Sealed Kit"' --key-file "$dir/sealed/content.key"
expect_error "$dir/sealed/Sealed.json" "$dir/sealed/Sealed.json: sealed with a key this build does not have"
expect_ok "$dir/edited/Edited.json" "tom \"tom\" tom"
expect_ok "$dir/custom/Custom.json" "Missing Kit / cowbell"
expect_ok "$dir/custom/Custom.json" "kick 35 36;"

b=$dir/broken
expect_error "$b/version.json" "$b/version.json: not a halvek-kit version 1"
expect_error "$b/no-format.json" "$b/no-format.json: [json.exception.out_of_range.403] key 'format' not found"
expect_error "$b/no-name.json" "$b/no-name.json: [json.exception.out_of_range.403] key 'name' not found"
expect_error "$b/unknown-node.json" "$b/unknown-node.json: chain for unknown node bus:nope"
expect_error "$b/trigger-kind.json" "$b/trigger-kind.json: trigger kind Hit"
expect_error "$b/missing-piece.json" "$b/missing-piece.json: piece snare2"
expect_error "$b/mapping-trigger.json" "$b/mapping-trigger.json: trigger nope"
expect_error "$b/mapping-notes.json" "$b/mapping-notes.json: [json.exception.type_error.302] type must be array, but is number"
expect_error "$b/stem-bus.json" "$b/stem-bus.json: bus sub"
expect_error "$b/variant.json" "$b/variant.json: variant gone"
expect_error "$b/rule-piece.json" "$b/rule-piece.json: rule piece ride"
expect_error "$b/pedal-range.json" "$b/pedal-range.json: [json.exception.out_of_range.401] array index 2 is out of range"
expect_error "$b/parse.json" "$b/parse.json: parse error: [json.exception.parse_error.101] parse error at line 1, column 25: syntax error while parsing object key - unexpected end of input; expected string literal"
expect_error "$b/array.json" "$b/array.json: not a kit description (a JSON object)"
expect_error "$b/sealed-without-key.json" "$b/sealed-without-key.json: sealed with a key this build does not have"
expect_error "$b/custom-version.json" "$b/custom-version.json: not a halvek-custom-kit version 1"
expect_error "$b/custom-empty.json" "$b/custom-empty.json: no piece of the kit was found"
expect_error "$b/no-kit.hkit" "$b/no-kit.hkit: not in the kit file"
expect_error "$b/damaged.hkit" "$b/damaged.hkit: damaged kit file"
expect_error "$b/none.json" "$b/none.json: cannot open"

if [ "$failures" -ne 0 ]; then
    echo "$failures kitinfo checks failed"
    exit 1
fi
echo "all kitinfo checks passed"
