#!/usr/bin/env bash
# Fails when an include under src/ points from a layer to one above it. The
# layers, lowest first; a file may include its own layer's headers and those
# of the layers before it in this list. mainExtractGameFile.cpp sits on top.
set -euo pipefail
cd "$(dirname "$0")/.."

layers=(util platform format texture engine listing picture view cfsi cli)
# texture sits beside the engine: neither includes the other. picture, the
# path from an entry to a picture, joins the two for the viewer and the
# commands above it.
declare -A allowed=(
  [util]="util"
  [platform]="util platform"
  [format]="util platform format"
  [texture]="util texture"
  [engine]="util platform format engine"
  [listing]="util platform format texture listing"
  [picture]="util platform format texture engine listing picture"
  [view]="util platform format texture engine listing picture view"
  [cfsi]="util platform format texture engine listing picture view cfsi"
  [cli]="util platform format texture engine listing picture view cfsi cli"
)

status=0
for layer in "${layers[@]}"; do
  [ -d "src/$layer" ] || continue
  while IFS=: read -r file line text; do
    target=$(sed -n 's/^#include "\([a-z_]*\)\/.*/\1/p' <<<"$text")
    if [ -z "$target" ] || [ -z "${allowed[$target]+set}" ]; then
      # Every project header is named by its layer's folder, so the order
      # above can be checked; the build's own headers and stb's are the
      # exceptions, found through the include path.
      case $text in
        *'"egf_version.h"'* | *'"stb_image'*) continue ;;
      esac
      echo "$file:$line: an include without its layer's folder: $text"
      status=1
      continue
    fi
    case " ${allowed[$layer]} " in
      *" $target "*) ;;
      *) echo "$file:$line: the $layer layer includes $target, which is not below it"
         status=1 ;;
    esac
  done < <(grep -n '^#include "' -r "src/$layer" || true)
done
# The platform's internal header is for its own files and the tests alone.
while IFS=: read -r file line _; do
  echo "$file:$line: platform_internal.h is for the platform's own files and the tests"
  status=1
done < <(grep -n '^#include "platform/platform_internal.h"' -r src --exclude-dir=platform || true)
[ $status -eq 0 ] && echo "layers: every include points down"
exit $status
