#!/bin/sh
# Writes the preset fixtures, then checks presetinfo's output on a factory preset and its status
# text and exit code on every damaged file.
set -eu
fixtures="$1"
presetinfo="$2"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$fixtures" "$dir"

out=$("$presetinfo" KIRU_VAZEZ "$dir/Kit A/Warm.kdpreset")
echo "$out" | grep -qx 'state: KIRU_VAZEZ_PRESET'
echo "$out" | grep -qx 'field kitName: Kit A'
echo "$out" | grep -qx 'field mix: {"master":-3}'
echo "$out" | grep -qx 'section KIT: name="Kit A" version="-1"'

expect_refused() {
    if err=$("$presetinfo" KIRU_VAZEZ "$dir/damaged/$1" 2>&1); then
        echo "presetinfo accepted $1"; exit 1
    fi
    case "$err" in
        *"$dir/damaged/$1: $2"*) ;;
        *) echo "unexpected text for $1: $err"; exit 1 ;;
    esac
}
expect_refused truncated.kdpreset "The file is not a valid preset."
expect_refused bad-count.kdpreset "The file is not a valid preset."
expect_refused other-product.kdpreset "That preset belongs to another plugin."
expect_refused large.kdpreset "The file is too large to be a preset."
expect_refused deep.kdpreset "The file is not a valid preset."
expect_refused bad-utf8.kdpreset "The file is not a valid preset."
expect_refused missing.kdpreset "The preset file no longer exists."
mkdir "$dir/damaged/folder.kdpreset"
expect_refused folder.kdpreset "not a regular file"
mkfifo "$dir/damaged/fifo.kdpreset"
expect_refused fifo.kdpreset "not a regular file"

# A name that is not UTF-8 opens as the bytes it is.
latin1="$dir/$(printf 'caf\351').kdpreset"
cp "$dir/Kit A/Warm.kdpreset" "$latin1"
"$presetinfo" KIRU_VAZEZ "$latin1" | grep -qx 'field kitName: Kit A'

# Another product reads its own presets only.
if "$presetinfo" OTHER "$dir/Kit A/Warm.kdpreset" >/dev/null 2>&1; then
    echo "another product's tag read the preset"; exit 1
fi
echo "presetinfo: 1 passed, 0 failed"
