#!/usr/bin/env bash
# Fetches the face networks' weights: the npm package @vladmandic/face-api at
# one pinned version, checked against its SHA-256 before anything in it is
# used, and unpacks its model/ weight files (tfjs manifests and binaries) and
# its licence into the folder given.
#
#     fetch-face-model.sh OUT_DIR
#
# The tarball is kept in $TEV_FACE_MODEL_CACHE (default ~/.cache/tev-face-model)
# so that a new build folder does not fetch it again. Nothing from the package
# is run.
set -euo pipefail

VERSION=1.7.15
SHA256=0d77fffeef362ef9c0939cf6c567f3a2e8e177f114fa257a3270cbd2e509b031
TARBALL="vladmandic-face-api-$VERSION.tgz"
FILES=(face_recognition_model-weights_manifest.json face_recognition_model.bin
       face_landmark_68_model-weights_manifest.json face_landmark_68_model.bin)

out="${1:?usage: fetch-face-model.sh OUT_DIR}"
cache="${TEV_FACE_MODEL_CACHE:-${HOME:-/tmp}/.cache/tev-face-model}"
mkdir -p "$cache" "$out"

check() { echo "$SHA256  $1" | sha256sum --check --status; }

if [ ! -f "$cache/$TARBALL" ] || ! check "$cache/$TARBALL"; then
    rm -f "$cache/$TARBALL"
    tmp="$(mktemp -d)"
    trap 'rm -rf "$tmp"' EXIT
    command -v npm >/dev/null || { echo "fetch-face-model: npm is missing (Debian package npm)" >&2; exit 1; }
    (cd "$tmp" && npm pack --silent "@vladmandic/face-api@$VERSION" >/dev/null)
    if ! check "$tmp/$TARBALL"; then
        echo "fetch-face-model: $TARBALL does not have the expected SHA-256 $SHA256; refused" >&2
        exit 1
    fi
    mv "$tmp/$TARBALL" "$cache/$TARBALL"
fi

members=()
for f in "${FILES[@]}"; do members+=("package/model/$f"); done
tar -xzf "$cache/$TARBALL" -C "$out" --strip-components=2 "${members[@]}"
tar -xzf "$cache/$TARBALL" -O package/LICENSE > "$out/LICENSE"
echo "$VERSION $SHA256" > "$out/VERSION"
