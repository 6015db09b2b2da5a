#!/bin/bash
# help_fixture.sh HELPC DIR: writes two topic sources into DIR and compiles
# them: main.ihp (200 topics, an index with keywords, links into the second
# file), plain.ihp (the same topics without an index) and second.ihp.
# Topic bodies run from none to four lines, so that short topics sit between
# longer ones, "Long topic" has enough lines and links to scroll, and
# "Markup" (a narrow window with a footer) shows every kind of markup.
set -e
HELPC=$1
DIR=$2
src=$DIR/main.hs
{
  echo "# 200 topics for the help reader and viewer tests"
  echo ".contents Contents"
  echo ".topic Contents 12 70"
  echo "The test help file. Start with <Topic 000> or the <Long topic>."
  echo "Another file: <Second file|Second topic|second.ihp>."
  echo "A file that is not there: <Missing|Some topic|missing.ihp>."
  echo ".topic HELP"
  echo "How to use help: follow a <link|Contents>."
  echo ".topic \"Long topic\""
  echo ".header"
  echo "\\bLong topic\\p: a header that stays"
  echo ".body"
  for i in $(seq 1 60); do
    if [ $((i % 10)) -eq 0 ]; then
      printf 'Line %02d with a link to <Topic %03d> and <Topic %03d>.\n' "$i" "$i" "$((i + 1))"
    else
      printf 'Line %02d of the long topic.\n' "$i"
    fi
  done
  cat <<'MARKUP'
.topic Markup 8 40
.footer
Footer: <HELP>
.body
\bbold\p, \uunder\w, plain
pairs << >> { } >
<!plain|Topic 001> and <Topic 002>
x\xAEy\xAFz[\xFF]
MARKUP
  echo ".topic \"Load \\\"file\\\"\" 12 70"
  echo "A name with quotes."
  for i in $(seq 0 194); do
    printf '.topic "Topic %03d"\n' "$i"
    [ $((i % 7)) -eq 3 ] && printf '.keywords kw%03d\n' "$i"
    for l in $(seq 1 $((i % 5))); do
      printf 'Body line %d of topic %03d, see <Topic %03d>.\n' "$l" "$i" "$(( (i + 1) % 195 ))"
    done
  done
} > "$src"
cat > "$DIR/second.hs" <<'SRC'
.contents "Second topic"
.topic "Second topic"
The second file's topic. Back with the Back button, or <Other|Other topic>.
.topic "Other topic"
Nothing more here.
SRC
"$HELPC" -o "$DIR/main.ihp" "$src"
"$HELPC" --no-index -o "$DIR/plain.ihp" "$src"
"$HELPC" -o "$DIR/second.ihp" "$DIR/second.hs"
