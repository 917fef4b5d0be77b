#!/usr/bin/env bash
# Generates a few short demo songs into DEST/VIDEO: each a solid colour with
# its title drawn on it and a different tone on each stereo channel, so that
# the picture and the balance keys can both be checked by eye, ear or test.
# Files that already exist are kept, so running it again costs nothing.
#
# Usage: scripts/make-demo-media.sh DEST
set -euo pipefail

if [ $# -ne 1 ]; then
  echo "usage: $0 DEST" >&2
  exit 2
fi
dest=$1
video="$dest/VIDEO"

latin_font=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
thai_font=/usr/share/fonts/truetype/tlwg/Garuda-Bold.ttf
for f in "$latin_font" "$thai_font"; do
  [ -r "$f" ] || { echo "missing font $f (run scripts/setup.sh)" >&2; exit 1; }
done
command -v ffmpeg >/dev/null || { echo "ffmpeg not found (run scripts/setup.sh)" >&2; exit 1; }

# The colours, tones and titles are part of what the end-to-end tests expect;
# change them there too.
#   relative path | colour | left Hz | right Hz | font | title
songs=(
  "Red Sunset.mp4|0xC02020|440|660|$latin_font|Red Sunset"
  "Don't Stop.mp4|0x20A020|330|495|$latin_font|Don't Stop"
  "ลอยกระทง.mp4|0x2040C0|550|825|$thai_font|ลอยกระทง"
  "Ballads/Yellow Moon.avi|0xC0C020|392|588|$latin_font|Yellow Moon"
  "100% Cyan #1.mp4|0x20A0A0|494|741|$latin_font|100% Cyan #1"
)
seconds=6

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

n=0
for entry in "${songs[@]}"; do
  IFS='|' read -r rel colour left right font title <<<"$entry"
  out="$video/$rel"
  n=$((n + 1))
  if [ -e "$out" ]; then
    continue
  fi
  mkdir -p "$(dirname "$out")"

  # The title goes through a file so that quotes, "%" and "#" need no
  # escaping inside the filter graph; expansion=none keeps "%" literal.
  printf '%s' "$title" >"$work/title$n.txt"
  draw="drawtext=fontfile=$font:textfile=$work/title$n.txt:expansion=none"
  draw+=":fontsize=28:fontcolor=white:box=1:boxcolor=black@0.6:boxborderw=6"
  draw+=":x=(w-text_w)/2:y=h-text_h-24"

  case "$out" in
    *.avi) vcodec=(-c:v mpeg4 -q:v 4) acodec=(-c:a libmp3lame -b:a 96k) ;;
    *)     vcodec=(-c:v libx264 -preset veryfast -pix_fmt yuv420p) acodec=(-c:a aac -b:a 96k) ;;
  esac

  # Written beside the target and renamed, so that an interrupted run never
  # leaves a half file that a later run would keep.
  tmp="$work/out$n.${out##*.}"
  ffmpeg -nostdin -hide_banner -loglevel error -y \
    -f lavfi -i "color=c=$colour:s=320x240:r=25:d=$seconds" \
    -f lavfi -i "sine=frequency=$left:sample_rate=44100:duration=$seconds" \
    -f lavfi -i "sine=frequency=$right:sample_rate=44100:duration=$seconds" \
    -filter_complex "[0:v]$draw[v];[1:a][2:a]join=inputs=2:channel_layout=stereo[a]" \
    -map '[v]' -map '[a]' "${vcodec[@]}" "${acodec[@]}" -shortest "$tmp"
  mv "$tmp" "$out"
  echo "made $out"
done
