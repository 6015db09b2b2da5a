# The help viewer on a compiled file of 200 topics with an index and links
# into a second file: F1 shows the contents topic, a cross-file link is
# followed and Back comes home, one into a missing file is reported, Back restores a scrolled topic with its
# selected link, the Search list holds every index name, type-ahead
# selects a topic, markup shows as it should, and the mouse follows links.
# Arguments: help-demo, golden folder, helpc, the fixture script.
HELPC=$3
FIXTURE=$4
. "$(dirname "$0")/tmux_lib.sh"
bash "$FIXTURE" "$HELPC" "$WORK" > /dev/null || fail "fixture"
start "$WORK/main.ihp"

# wait_screen TEXT: until the pane shows the text (at most 5 s).
wait_screen() {
  for _ in $(seq 1 100); do
    capture | grep -qF -- "$1" && return 0
    sleep 0.05
  done
  capture
  fail "timed out waiting for the screen to show '$1'"
}
keys() { $S send-keys -t t "$@"; sleep 0.15; }
title() { capture | grep -o '═[^═]\+═' | head -1 | tr -d '═'; }
# leave: Esc, and wait until the viewer has ended once more.
leave() {
  local before
  before=$(grep -cx "result 0" "$WORK/ev.log")
  keys Escape
  for _ in $(seq 1 100); do
    [ "$(grep -cx "result 0" "$WORK/ev.log")" -gt "$before" ] && return 0
    sleep 0.05
  done
  fail "the viewer did not end"
}

keys F1
wait_screen "The test help file"
expect_screen help_contents

# Back at the first topic shows it again; F1 shows the help on help.
keys b
wait_screen "The test help file"
keys F1
wait_screen "How to use help"
[ "$(title)" = "HELP" ] || fail "F1 shows '$(title)'"
keys b
wait_screen "The test help file"

# A link into a file that is not there: the message, then the topic again.
keys Tab
keys Tab
keys Tab
keys Enter
wait_screen 'Unable to open helpfile "missing.ihp".'
keys Enter
wait_screen "The test help file"
[ "$(title)" = "Contents" ] || fail "after the missing file: '$(title)'"

# A cross-file link, and Back into the first file.
keys Tab
keys Tab
keys Enter
wait_screen "The second file's topic"
[ "$(title)" = "Second topic" ] || fail "the cross-file link shows '$(title)'"
keys b
wait_screen "The test help file"
[ "$(title)" = "Contents" ] || fail "Back from the second file shows '$(title)'"

# Scroll the long topic, select a link, follow it, come back.
keys Tab
keys Enter
wait_screen "Line 01 of the long topic"
for _ in 1 2 3 4 5 6 7 8 9 10 11 12; do keys Down; done
wait_screen "Line 29 of the long topic"
keys Right
keys Enter
wait_screen "Body line 1 of topic 021"
keys b
wait_screen "Line 13 of the long topic"
expect_screen help_back
keys Enter
wait_screen "Body line 1 of topic 021"
[ "$(title)" = "Topic 021" ] || fail "Back did not keep the selected link: Enter shows '$(title)'"
leave

# Search: walk the list page by page and collect every name it shows.
keys F1
wait_screen "The test help file"
keys s
wait_screen "Search"
keys Tab
: > "$WORK/listed"
for _ in $(seq 1 40); do
  capture | grep '│' | sed 's/^[^│]*│//; s/[▲▼░█].*$//; s/ *$//' | grep -v '^$' >> "$WORK/listed"
  keys NPage
done
sort -u "$WORK/listed" > "$WORK/listed.sorted"
{ grep '^\.topic ' "$WORK/main.hs" | sed 's/^\.topic //' | sed -E 's/^"((\\"|[^"])*)".*$/\1/; t; s/ .*$//' | sed 's/\\"/"/g'
  grep '^\.keywords ' "$WORK/main.hs" | sed 's/^\.keywords //'; } | sort -u > "$WORK/expected"
[ "$(wc -l < "$WORK/expected")" = 228 ] || fail "the fixture's names: $(wc -l < "$WORK/expected")"
diff -u "$WORK/expected" "$WORK/listed.sorted" || fail "the Search list does not hold every index name"

# Type-ahead: the edit field's text selects the topic it leads to.
keys BTab
keys t o p i c Space 1 2 3
wait_screen "│Topic 123"
expect_screen help_typeahead
keys Enter
wait_screen "Body line 3 of topic 123"
[ "$(title)" = "Topic 123" ] || fail "type-ahead chose '$(title)'"

# Markup, a footer, and a window asking for 40 columns gets 63.
keys s
wait_screen "Search"
keys m a r k u p
wait_screen "│Markup"
keys Enter
wait_screen "Footer:"
expect_screen help_markup
# Emphasis, links and the current link each have their own colours.
capture -e > "$WORK/markup.colours"
python3 - "$WORK/markup.colours" <<'PY' || fail "markup colours"
import re, sys
# The SGR state of every cell, carried from line to line as tmux writes it.
state, grid = {}, []
for line in open(sys.argv[1], encoding="utf-8").read().split("\n"):
    row = []
    for m in re.finditer(r"\x1b\[([0-9;]*)m|(.)", line):
        if m.group(2) is not None:
            row.append(tuple(sorted(state.items())))
            continue
        for p in (m.group(1) or "0").split(";"):
            n = int(p or 0)
            if n == 0: state = {}
            elif 30 <= n <= 39 or 90 <= n <= 97: state["fg"] = n
            elif 40 <= n <= 49 or 100 <= n <= 107: state["bg"] = n
            else: state[n] = 1
    grid.append(row)
at = lambda r, c: grid[r][c]
text, bold, under = at(7, 20), at(7, 8), at(7, 14)
current, link = at(9, 8), at(9, 19)
assert bold == under != text, (bold, under, text)
assert len({text, bold, current, link}) == 4, (text, bold, current, link)
PY
leave

# The mouse: a click on a link follows it. A double click in the Search
# list opens a topic while its last release is still to come: that release
# lands over a link of the new page and is ignored; a press and release on
# the link then follows it.
sgr() { printf '\033[<%d;%d;%d%s' "$1" "$2" "$3" "$4" | od -An -tx1; }  # BUTTON COLUMN ROW M|m, 1-based
click() { $S send-keys -t t -H $(sgr 35 "$1" "$2" M) $(sgr 0 "$1" "$2" M) $(sgr 0 "$1" "$2" m); sleep 0.15; }
keys F1
wait_screen "The test help file"
click 60 6
wait_screen "Line 01 of the long topic"
keys Escape
sleep 0.3
keys F1
wait_screen "The test help file"
keys s
wait_screen "Search"
keys k w 1 8 5
wait_screen "│kw185"
releases=$(grep -cx 518 "$WORK/ev.log")
$S send-keys -t t -H $(sgr 35 28 13 M) $(sgr 0 28 13 M) $(sgr 0 28 13 m) $(sgr 0 28 13 M) $(sgr 0 28 13 m)
wait_screen "Line 01 of the long topic"
for _ in $(seq 1 100); do
  [ "$(grep -cx 518 "$WORK/ev.log")" -gt "$releases" ] && break
  sleep 0.05
done
[ "$(grep -cx 518 "$WORK/ev.log")" -gt "$releases" ] || fail "the last release did not reach the page"
sleep 0.2
[ "$(title)" = "Long topic" ] || fail "the release after the double click followed a link to '$(title)'"
click 28 13
wait_screen "Topic 010"
[ "$(title)" = "Topic 010" ] || fail "a click on the link shows '$(title)'"
leave

# A topic asked for with a double quote in its name finds the topic whose
# stored name has it escaped.
$S kill-session -t t
rm -f "$WORK/ev.log"
$S new-session -d -s t -x 80 -y 25 "$DEMO --events $WORK/ev.log --topic 'Load \"file\"' $WORK/main.ihp" || fail "tmux"
wait_for ready
keys F1
wait_screen "A name with quotes."
[ "$(title)" = 'Load "file"' ] || fail "the quoted name shows '$(title)'"

# PgDn stops on the last page once the line count is known, and Down does
# not move past it.
$S kill-session -t t
rm -f "$WORK/ev.log"
$S new-session -d -s t -x 80 -y 25 "$DEMO --events $WORK/ev.log --topic 'Long topic' $WORK/main.ihp" || fail "tmux"
wait_for ready
keys F1
wait_screen "Line 01 of the long topic"
for _ in 1 2 3 4 5 6; do keys NPage; done
keys Down
keys Down
first_body() { capture | sed -n 4p | sed 's/^║//; s/ *[▲░█▼]$//'; }
[ "$(first_body)" = "Line 52 of the long topic." ] || fail "after PgDn and Down the page starts with '$(first_body)'"
capture | grep -q "Line 60 with a link" || fail "the last line is not shown"

# A file without an index: found by bisection, and no Search button (S does
# nothing).
$S kill-session -t t
rm -f "$WORK/ev.log"
$S new-session -d -s t -x 80 -y 25 "$DEMO --events $WORK/ev.log --topic 'Topic 123' $WORK/plain.ihp" || fail "tmux"
wait_for ready
keys F1
wait_screen "Body line 3 of topic 123"
keys s
sleep 0.3
capture | grep -q "Search" && fail "a file without an index offers Search"
[ "$(title)" = "Topic 123" ] || fail "the plain file shows '$(title)'"
echo ok
