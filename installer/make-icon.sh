#!/usr/bin/env bash
# Makes installer/cfsi.ico, the icon compiled into cfsi.exe and shown for
# .cfsi files and the installer, from the viewer page's own icon, so that
# the page's tab, the program and its files look alike. The result is
# committed: the Windows build then needs no ImageMagick. Run it again after
# a change to src/view/page/icon.svg.
#
# The page's icon is a 16-unit grid of squares, so each size below is a
# whole multiple of it and every edge stays sharp.
set -euo pipefail
cd "$(dirname "$0")/.."
convert -background none -density 1536 src/view/page/icon.svg \
  -filter point -depth 8 -define icon:auto-resize=256,48,32,16 \
  installer/cfsi.ico
identify installer/cfsi.ico
