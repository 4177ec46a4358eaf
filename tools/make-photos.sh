#!/bin/bash
# Makes the twenty quiz pictures in assets/photos/ from the originals listed
# in assets/CREDITS.md.  Usage: tools/make-photos.sh ORIGINALS_DIR
set -euo pipefail

if [ $# -ne 1 ] || [ ! -d "$1" ]; then
    echo "usage: $0 ORIGINALS_DIR" >&2
    exit 2
fi
src=$(cd "$1" && pwd)
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
out="$root/assets/photos"
mkdir -p "$out"

# Full path on purpose: another "convert" earlier in PATH is not ImageMagick.
IM=${IM:-/usr/bin/convert}
# One original (the colt) carries an Adobe RGB profile; converting through
# this sRGB profile keeps its colours right once the metadata is stripped.
SRGB_ICC=${SRGB_ICC:-/usr/share/color/icc/ghostscript/srgb.icc}
[ -r "$SRGB_ICC" ] || { echo "missing sRGB profile $SRGB_ICC" >&2; exit 1; }

# Cut-outs sit on one pale blue so the white egg and rabbit keep an edge.
BACKDROP='#e3edf5'

# -type TrueColor: a grey-looking picture would otherwise be written as a
# one-channel JPEG, and every picture must load as three-channel sRGB.
finish() {
    local file=$1 interlace=$2
    shift 2
    "$IM" "$@" -colorspace sRGB -type TrueColor -depth 8 -strip \
        -sampling-factor 2x2 -quality 85 -interlace "$interlace" \
        "jpeg:$out/$file"
}

# photo FILE ORIGINAL CROP SIZE: crop the animal out of a large photograph
# (CROP in original pixels, cut to the shape of SIZE) and scale it down.
photo() {
    local file=$1 orig=$2 crop=$3 size=$4
    finish "$file" none "$src/$orig" -profile "$SRGB_ICC" \
        -crop "$crop" +repage -filter Lanczos -resize "$size!" \
        -unsharp 0x0.6+0.6+0.01
}

# cutout FILE ORIGINAL SCALE CANVAS [INTERLACE]: flatten a transparent
# cut-out onto the backdrop, scaled by at most 150% so it stays sharp, and
# pad it out to the canvas size instead of stretching it.
cutout() {
    local file=$1 orig=$2 scale=$3 canvas=$4 interlace=${5:-none}
    if (( scale > 150 )); then
        echo "$file: enlarging a cut-out by $scale% would blur it" >&2
        exit 1
    fi
    finish "$file" "$interlace" "$src/$orig" -profile "$SRGB_ICC" \
        -trim +repage -filter Lanczos -resize "$scale%" \
        -background "$BACKDROP" -gravity center -extent "$canvas" -flatten
}

cutout 01-bull.jpg    01-bull.png    112 436x258
photo  02-cow.jpg     02-cow.webp    736x484+209+284   375x247
photo  03-duck.jpg    03-duck.webp   740x876+105+90    250x296
cutout 04-egg.jpg     04-egg.png     61  227x196
photo  05-cat.jpg     05-cat.webp    850x677+174+30    417x332
photo  06-goat.jpg    06-goat.webp   1000x1006+740+60  325x327
cutout 07-goose.jpg   07-goose.png   78  245x308
photo  08-hen.jpg     08-hen.webp    360x420+0+105     289x337
photo  09-horse.jpg   09-horse.webp  1435x990+0+80     403x278
cutout 10-lamb.jpg    10-lamb.png    150 305x308
cutout 11-mouse.jpg   11-mouse.png   140 300x254
photo  12-pig.jpg     12-pig.webp    560x531+115+140   350x332
photo  13-chick.jpg   13-chick.webp  845x1000+614+40   224x265
cutout 14-colt.jpg    14-colt.png    100 320x298
photo  15-dog.jpg     15-dog.webp    900x768+30+0      408x348
cutout 16-rabbit.jpg  16-rabbit.png  140 300x297 JPEG
cutout 17-rooster.jpg 17-rooster.png 150 272x331
photo  18-sheep.jpg   18-sheep.webp  622x660+170+50    330x350
photo  19-swan.jpg    19-swan.webp   1013x560+778+165  389x215
photo  20-calf.jpg    20-calf.webp   1500x1080+210+0   350x252
