#!/usr/bin/env bash
# compare-digests.sh EXPECTED ACTUAL: compares two digests of one run record
# (replay_digest's output, see tests/determinism/digest/run_digest.hpp) made
# by two builds. Silent with status 0 when they are the same; otherwise names
# the first action after which the two replays part, shows both lines, and
# exits with status 1.
set -euo pipefail
if [ "$#" -ne 2 ]; then
  echo "usage: compare-digests.sh EXPECTED ACTUAL" >&2
  exit 2
fi
if cmp -s -- "$1" "$2"; then exit 0; fi
awk -v expected="$1" -v actual="$2" '
function show(label, line) {
  if (length(line) > 300) line = substr(line, 1, 300) "...";
  printf "  %-8s %s\n", label ":", line;
}
BEGIN {
  section = "actions";
  for (number = 1; ; number++) {
    a = (getline left < expected) > 0;
    b = (getline right < actual) > 0;
    if (!a) left = "(the digest ends here)";
    if (!b) right = "(the digest ends here)";
    if (a && b && left == right) {
      if (left == "end") section = "end";
      else if (left == "log" && section == "end") section = "log";
      continue;
    }
    if (!a && !b) exit 0;
    split(left == "(the digest ends here)" ? right : left, words, " ");
    if (section == "actions" && words[1] == "action")
      printf "the runs part at action %s (%s): after it the replays disagree\n", words[2], words[3];
    else if (section == "actions")
      printf "the records differ (line %d)\n", number;
    else if (section == "end")
      printf "every action agrees but the final state differs (line %d); the action cannot be named from the digests\n", number;
    else
      printf "every action agrees but the log text differs (line %d)\n", number;
    show(expected, left);
    show(actual, right);
    exit 1;
  }
}'
