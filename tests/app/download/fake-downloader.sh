#!/bin/sh
# Stands in for the downloader programs in tests, under either program's name. Settings come from fake.conf
# beside it (shell assignments). Every run appends its arguments (one a line, then "==") to <name>.argv and
# its events to <name>.events.
#   ... -j ... LINK  prints $JSON (a file); MODE=hang never answers; MODE=silent prints nothing
#   -o T -f F LINK   first program: writes T (with %(title)s and %(ext)s as $TITLE and $EXT) as T.part in
#                    $CHUNKS chunks of $CHUNK_BYTES from $SOURCE (zeros without one), a line after each, then
#                    renames it; a rerun goes on from the .part
#   -c C -o D -f F L second program: writes $SOURCE in chunks as D/$PART_NAME, or copies the files of $PARTS
#                    into D; C is copied to <name>.cookie with its mode in <name>.cookie-mode
# EXIT is the status after a download; CHILD=1 starts a helper that only a signal to the group ends.
dir=$(cd "$(dirname "$0")" && pwd)
name=$(basename "$0")
MODE=ok JSON= TITLE=video EXT=mp4 SOURCE= CHUNKS=5 CHUNK_BYTES=1000 DELAY=0.05 EXIT=0 PARTS= PART_NAME=part1.ts CHILD=0
[ -f "$dir/fake.conf" ] && . "$dir/fake.conf"

{ for a in "$@"; do printf '%s\n' "$a"; done; echo "=="; } >> "$dir/$name.argv"
trap 'echo interrupted >> "$dir/$name.events"; exit 130' INT
trap 'echo terminated >> "$dir/$name.events"; exit 143' TERM

lookup=0
for a in "$@"; do [ "$a" = "-j" ] && lookup=1; done
if [ "$lookup" = 1 ]; then
  case "$MODE" in
    hang) sleep 600; exit 0 ;;
    silent) exit 0 ;;
  esac
  cat "$JSON"
  exit 0
fi

out= cookie= first=0
while [ $# -gt 1 ]; do
  case "$1" in
    -o) out=$2; shift 2 ;;
    -f) shift 2 ;;
    -c) cookie=$2; first=2; shift 2 ;;
    --progress-template|--print) shift 2 ;;
    *) shift ;;
  esac
done
if [ -n "$cookie" ]; then
  cp "$cookie" "$dir/$name.cookie"
  stat -c %a "$cookie" > "$dir/$name.cookie-mode"
fi
if [ "$CHILD" = 1 ]; then
  # It writes its id once it takes the signals again.
  perl -e '$SIG{INT} = "DEFAULT"; $SIG{TERM} = "DEFAULT"; open(my $f, ">", $ARGV[0]); print $f "$$\n"; close $f; sleep 600' \
    "$dir/$name.child" &
fi

size_of() { if [ -f "$1" ]; then stat -c %s "$1"; else echo 0; fi; }

write_chunks() { # target file, from which the chunks continue
  i=$(( $(size_of "$1") / CHUNK_BYTES ))
  while [ "$i" -lt "$CHUNKS" ]; do
    if [ -n "$SOURCE" ]; then
      dd if="$SOURCE" bs="$CHUNK_BYTES" skip="$i" count=1 2>/dev/null >> "$1"
    else
      head -c "$CHUNK_BYTES" /dev/zero >> "$1"
    fi
    i=$((i + 1))
    echo "chunk $i"
    sleep "$DELAY"
  done
}

if [ "$first" = 0 ]; then
  target=$(printf '%s' "$out" | sed "s/%(title)s/$TITLE/; s/%(ext)s/$EXT/; s/%%/%/g")
  mkdir -p "$(dirname "$target")"
  [ "$EXIT" = 0 ] && write_chunks "$target.part" && mv "$target.part" "$target"
else
  mkdir -p "$out"
  if [ -n "$PARTS" ]; then
    for p in $PARTS; do cp "$p" "$out/"; echo "part $p"; sleep "$DELAY"; done
  elif [ "$EXIT" = 0 ]; then
    write_chunks "$out/$PART_NAME"
  fi
fi
echo "done" >> "$dir/$name.events"
exit "$EXIT"
