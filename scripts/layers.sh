#!/usr/bin/env bash
# The include graph of src/ by folder.  The folders are layers, lowest
# first: platform, session, screen, recordmanager, storage, printing,
# editing, forms, startup.  A folder may include its own headers and those
# of the folders below it; the one exception is the record manager, which
# includes the call interface it implements (storage/btrcall.h).
#
#   scripts/layers.sh [SOURCE_DIR]
#
# Prints each folder with the folders it includes (how many include lines
# point there), then every include line that points up the layers or into
# a folder that is not a layer, and exits with status 1 when there is any.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
src="${1:-$here}/src"
layers=(platform session screen recordmanager storage printing editing forms startup)

declare -A rank
for i in "${!layers[@]}"; do rank[${layers[$i]}]=$i; done

allowed() {  # FILE_FOLDER TARGET_HEADER
  [[ $1 == recordmanager && $2 == storage/btrcall.h ]]
}

declare -A edges
faults=()
for folder_path in "$src"/*/; do
  folder="$(basename "$folder_path")"
  [[ -n ${rank[$folder]+set} ]] || faults+=("src/$folder/: a folder that is not a layer")
done
# Every include of another folder's header, as FOLDER/FILE:LINE:HEADER.
while IFS=: read -r file line header; do
  folder="${file%%/*}"
  target="${header%%/*}"
  [[ $target == "$folder" ]] && continue
  edges["$folder $target"]=$((${edges["$folder $target"]:-0} + 1))
  if [[ -z ${rank[$target]+set} ]]; then
    faults+=("src/$file:$line: includes $header, in no layer")
  elif ((rank[$target] > ${rank[$folder]:-0})) && ! allowed "$folder" "$header"; then
    faults+=("src/$file:$line: includes $header, a layer above $folder")
  fi
done < <(cd "$src" && grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[a-z_]+/' -- */*.h */*.cpp |
           sed -E 's/^([^:]*):([0-9]+):[^"]*"([^"]*)".*/\1:\2:\3/' || true)

for folder in "${layers[@]}"; do
  printf '%-14s ->' "$folder"
  for target in "${layers[@]}"; do
    count="${edges["$folder $target"]:-0}"
    ((count)) && printf ' %s (%d)' "$target" "$count"
  done
  printf '\n'
done

if ((${#faults[@]})); then
  printf '\nIncludes that point up the layers:\n' >&2
  printf '  %s\n' "${faults[@]}" >&2
  exit 1
fi
echo "layers: no folder includes one above it (the record manager includes storage/btrcall.h)"
