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

# Keys go to the terminal in order and the viewer reads them in order: no
# pause between them; what a key shows is waited for on the screen.
keys() { $S send-keys -t t "$@"; }
title() { capture | grep -o '═[^═]\+═' | head -1 | tr -d '═'; }
titled() { [ "$(title)" = "$1" ]; }
# wait_title TITLE WHAT: until the window's title is TITLE, else WHAT
# failed, with the title it shows.
wait_title() { poll 100 titled "$1" || fail "$2 shows '$(title)'"; }
# restart OPTIONS: the demo again in a new session, with a new log (the
# options as the shell reads them).
restart() {
  $S kill-session -t t
  rm -f "$WORK/ev.log"
  start "$@"
}
# leave: Esc, and wait until the viewer has ended once more.
ended() { [ "$(grep -cx "result 0" "$WORK/ev.log")" -gt "$1" ]; }
leave() {
  local before
  before=$(grep -cx "result 0" "$WORK/ev.log")
  keys Escape
  poll 100 ended "$before" || fail "the viewer did not end"
}

keys F1
wait_screen "The test help file"
expect_screen help_contents

# Back at the first topic shows it again; F1 shows the help on help.
keys b
wait_screen "The test help file"
keys F1
wait_screen "How to use help"
wait_title HELP "F1"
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
wait_title Contents "after the missing file, the viewer"

# A cross-file link, and Back into the first file.
keys Tab
keys Tab
keys Enter
wait_screen "The second file's topic"
wait_title "Second topic" "the cross-file link"
keys b
wait_screen "The test help file"
wait_title Contents "Back from the second file"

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
wait_title "Topic 021" "Back did not keep the selected link: Enter"
leave

# Search: walk the list page by page and collect every name it shows, up
# to the page with the index's last name (the last topic the fixture
# writes); each page waited for until it is not the one before.
LAST_NAME="Topic 194"
list_page() { capture | grep '│' | sed 's/^[^│]*│//; s/[▲▼░█].*$//; s/ *$//' | grep -v '^$'; }
# (the colours too: the first PgDn only moves the selection to the page's
# last row)
list_state() { capture -e | grep '│'; }
page_changed() { [ "$(list_state)" != "$1" ]; }
# (and drawn whole: the same twice running)
list_still() { local a; a=$(list_state); sleep 0.05; [ "$(list_state)" = "$a" ]; }
keys F1
wait_screen "The test help file"
keys s
wait_screen "═Search═"
keys Tab
: > "$WORK/listed"
for _ in $(seq 1 40); do
  shown=$(list_state)
  page=$(list_page)
  printf '%s\n' "$page" >> "$WORK/listed"
  printf '%s\n' "$page" | grep -qxF "$LAST_NAME" && break
  keys NPage
  poll 100 page_changed "$shown" || { capture; fail "PgDn in the Search list did not reach '$LAST_NAME'"; }
  poll 100 list_still || fail "the Search list did not settle"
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
wait_title "Topic 123" "type-ahead"

# Markup, a footer, and a window asking for 40 columns gets 63.
keys s
wait_screen "═Search═"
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
click() { $S send-keys -t t -H $(sgr 35 "$1" "$2" M) $(sgr 0 "$1" "$2" M) $(sgr 0 "$1" "$2" m); }
keys F1
wait_screen "The test help file"
click 60 6
wait_screen "Line 01 of the long topic"
leave
keys F1
wait_screen "The test help file"
keys s
wait_screen "═Search═"
keys k w 1 8 5
wait_screen "│kw185"
releases=$(grep -cx 518 "$WORK/ev.log")
$S send-keys -t t -H $(sgr 35 28 13 M) $(sgr 0 28 13 M) $(sgr 0 28 13 m) $(sgr 0 28 13 M) $(sgr 0 28 13 m)
wait_screen "Line 01 of the long topic"
released() { [ "$(grep -cx 518 "$WORK/ev.log")" -gt "$releases" ]; }
poll 100 released || fail "the last release did not reach the page"
# (what must not come: a moment for a followed link to show)
sleep 0.2
[ "$(title)" = "Long topic" ] || fail "the release after the double click followed a link to '$(title)'"
click 28 13
wait_screen "Topic 010"
wait_title "Topic 010" "a click on the link"
leave

# A topic asked for with a double quote in its name finds the topic whose
# stored name has it escaped.
restart "--topic 'Load \"file\"' $WORK/main.ihp"
keys F1
wait_screen "A name with quotes."
wait_title 'Load "file"' "the quoted name"

# PgDn stops on the last page once the line count is known, and Down does
# not move past it.
restart "--topic 'Long topic' $WORK/main.ihp"
keys F1
wait_screen "Line 01 of the long topic"
for _ in 1 2 3 4 5 6; do keys NPage; done
keys Down
keys Down
first_body() { capture | sed -n 4p | sed 's/^║//; s/ *[▲░█▼]$//'; }
starts_at_52() { [ "$(first_body)" = "Line 52 of the long topic." ]; }
poll 100 starts_at_52 || fail "after PgDn and Down the page starts with '$(first_body)'"
# (a Down that moved past the end would show a moment later)
sleep 0.2
starts_at_52 || fail "after PgDn and Down the page starts with '$(first_body)'"
capture | grep -q "Line 60 with a link" || fail "the last line is not shown"

# A file without an index: found by bisection, and no Search button (S does
# nothing).
restart "--topic 'Topic 123' $WORK/plain.ihp"
keys F1
wait_screen "Body line 3 of topic 123"
keys s
sleep 0.3
capture | grep -q "Search" && fail "a file without an index offers Search"
[ "$(title)" = "Topic 123" ] || fail "the plain file shows '$(title)'"
echo ok
