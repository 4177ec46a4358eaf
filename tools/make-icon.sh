#!/bin/bash
# Renders the program icon from assets/icon/strawmill.svg into the small PNGs
# and the Windows .ico.  Needs rsvg-convert (librsvg2-bin) and ImageMagick.
set -euo pipefail

dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/assets/icon"
# Full path on purpose: another "convert" earlier in PATH is not ImageMagick.
IM=${IM:-/usr/bin/convert}

for size in 16 32; do
    rsvg-convert -w "$size" -h "$size" -f png \
        -o "$dir/strawmill-$size.png" "$dir/strawmill.svg"
done
# Built from the PNGs so the .ico holds exactly the pixels checked by eye.
"$IM" "$dir/strawmill-16.png" "$dir/strawmill-32.png" "ico:$dir/strawmill.ico"
