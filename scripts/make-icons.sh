#!/usr/bin/env bash
# Makes the icon's PNG sizes from its SVG (needs rsvg-convert, Debian's
# librsvg2-bin). The results are kept in the repository, so a build needs neither.
set -euo pipefail
cd "$(dirname "$0")/../app/icons"
for size in $(grep -v '^#' sizes.txt); do
    rsvg-convert --width "$size" --height "$size" org.velnor.Client.svg -o "org.velnor.Client-$size.png"
done
