#!/usr/bin/env bash
# package_tarball.sh <source> <build> <scratch> <tarball name>
# The Octave package as the build makes it (<build>/<tarball name>), and twice
# more from a copy of the tree's tracked files alone, configured on clocks a
# day apart: all three must hold the same members, bytes, modes and dates, and
# every member must be a tracked file or one of the files configured from the
# tree's templates. Leaves <scratch>/home for the Octave test of the package.
set -euo pipefail
source=$1 build=$2 scratch=$3 name=$4

fail() { echo "package_tarball: $*" >&2; exit 1; }

rm -rf "$scratch"
mkdir -p "$scratch/home"
cmake --build "$build" --target octave_package >/dev/null
[ -f "$build/$name" ] || fail "the build wrote no $build/$name"

if ! git -C "$source" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    echo "not a git checkout: the builds from the tracked files alone are skipped"
    exit 0
fi

# The working tree's tracked files, changes included, and nothing else.
mkdir "$scratch/tree"
git -C "$source" ls-files -z | (cd "$source" && xargs -0 cp --parents -t "$scratch/tree")

# Etc/GMT+12 and Etc/GMT-14 are 26 hours apart: a date read from the clock
# would differ between the two builds.
for zone in Etc/GMT+12 Etc/GMT-14; do
    folder=$scratch/build-${zone#Etc/}
    TZ=$zone cmake -S "$scratch/tree" -B "$folder" -DBUILD_TESTING=OFF >/dev/null
    TZ=$zone cmake --build "$folder" --target octave_package >/dev/null
    gzip -dc "$folder/$name" >"$folder/package.tar"
done
gzip -dc "$build/$name" >"$scratch/build.tar"
cmp "$scratch/build-GMT+12/package.tar" "$scratch/build-GMT-14/package.tar" \
    || fail "two builds from the same tree give different tarballs"
cmp "$scratch/build.tar" "$scratch/build-GMT+12/package.tar" \
    || fail "$build/$name differs from the package built from the tracked files alone"

# Every member is a tracked file, byte for byte, or configured from a template.
(cd "$source" && git ls-files -z | xargs -0 sha256sum | cut -d' ' -f1) | sort -u >"$scratch/tracked"
mkdir "$scratch/unpacked"
tar -xf "$scratch/build.tar" -C "$scratch/unpacked"
root=$(ls "$scratch/unpacked")
[ "$root" = "${name%.tar.gz}" ] || fail "the tarball holds $root, not one folder ${name%.tar.gz}"
configured="DESCRIPTION NEWS src/Makefile"
count=0
while IFS= read -r -d '' member; do
    place=${member#./}
    count=$((count + 1))
    if [[ " $configured " == *" $place "* ]]; then
        ! grep -q '@[A-Z_]*@' "$scratch/unpacked/$root/$place" || fail "$place is left unconfigured"
        continue
    fi
    hash=$(sha256sum "$scratch/unpacked/$root/$place" | cut -d' ' -f1)
    grep -qx "$hash" "$scratch/tracked" || fail "$place is not a file of the tree"
done < <(cd "$scratch/unpacked/$root" && find . -type f -print0)
echo "$name: $count members, the same from the build and from the tracked files alone"
