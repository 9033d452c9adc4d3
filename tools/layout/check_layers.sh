#!/usr/bin/env bash
# Checks the folder include graph of src/ (graph.sh) against tools/layout/allowed_edges.txt:
# prints every include that crosses folders along an edge the table does not allow, every
# folder the table does not place, a cycle in the table itself, and a word of the routines'
# defined rules inside the engine. Exits 1 on any of them.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
table=$here/allowed_edges.txt
edges=$(sed -e 's/#.*//' "$table" | awk 'NF == 2 { print $1, $2 }')
status=0

# The table: a layering has no cycle (tsort reports one on stderr).
loop=$(echo "$edges" | tsort 2>&1 >/dev/null || true)
if [ -n "$loop" ]; then
  echo "allowed_edges.txt has a cycle:"; echo "$loop"; status=1
fi

# Every folder (and test folder) of src/ is placed in the table.
placed=$(echo "$edges" | tr ' ' '\n' | sort -u)
folders=$(cd "$here/../../src" && { echo src; find . -mindepth 1 -maxdepth 1 -type d | sed 's#^\./##';
          find . -mindepth 2 -type d -name test | sed 's#^\./##'; } | sort -u)
for f in $folders; do
  if ! grep -qxF "$f" <<<"$placed"; then
    echo "folder src/$f is not placed in allowed_edges.txt"; status=1
  fi
done

# Every include between folders.
bad=$(bash "$here/graph.sh" --files | while read -r from arrow to rest; do
  to=${to%:}
  grep -qxF "$from $to" <<<"$edges" || echo "$from -> $to: $rest"
done)
if [ -n "$bad" ]; then
  echo "includes the layers do not allow ($(echo "$bad" | wc -l)):"; echo "$bad"; status=1
fi
# The engine knows one behaviour: the routines' defined rules live in src/defined/ (and the
# step interface, core/iteration_step.h, carries none of their hooks).
words='\<(defined|settle|returns_new_means|stops_before_last_assignment|published|door|point order|float sums)\>'
mode=$(cd "$here/../.." && grep -rnIiE "$words" src/engine src/core/iteration_step.h | grep -vE '#\s*(el)?if.*defined\(' || true)
if [ -n "$mode" ]; then
  echo "a word of the defined rules in the engine (they belong in src/defined/):"; echo "$mode"; status=1
fi

[ $status -eq 0 ] && echo "layers: every include between folders follows allowed_edges.txt; the engine holds no defined rule"
exit $status
