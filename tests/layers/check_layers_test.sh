#!/bin/sh
# check-layers on a copy of src/: it passes the copy as it is, and fails it
# with each planted fault, naming the file.
set -u
source_dir=$1
layers=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0

expect() {  # expect pass|fail WHAT [FILE]
  out=$(sh "$source_dir/scripts/check-layers" "$work/src" "$layers" 2>&1)
  result=$?
  if [ "$1" = pass ] && [ $result -ne 0 ]; then
    echo "FAIL: $2: refused: $out"
    status=1
  elif [ "$1" = fail ] && { [ $result -eq 0 ] || ! printf '%s\n' "$out" | grep -q "$3"; }; then
    echo "FAIL: $2: not refused, or without naming $3: $out"
    status=1
  fi
}

plant() {  # plant FILE LINE: a fresh copy with LINE added at the top of FILE
  rm -rf "$work/src"
  cp -R "$source_dir/src" "$work/src"
  if [ $# -gt 0 ]; then
    { printf '%s\n' "$2"; cat "$work/src/$1"; } >"$work/src/$1.new" && mv "$work/src/$1.new" "$work/src/$1"
  fi
}

plant
expect pass "the tree as it is"
# Each row: the file, the line planted at its top, what the fault is.
while IFS='|' read -r file line what; do
  plant "$file" "$line"
  expect fail "$what" "$file"
done <<'ROWS'
cli/export_command.cpp|#include <unistd.h>|unistd.h in cli/
cli/export_command.cpp|#include <sys/stat.h>|sys/stat.h in cli/
play/player.cpp|#include <signal.h>|signal.h in play/
media/gif_export.cpp|#include "cmdline/arguments.h"|a command-line header in media/
media/gif_export.cpp|#include "cli/commands.h"|a command header in media/
play/player.cpp|#include "cli/commands.h"|the batch commands in play/
cli/export_command.cpp|static const char* home = std::getenv("HOME");|getenv in cli/
kx/timeline.cpp|#include "platform/platform.h"|the host in kx/
ROWS
plant
mkdir -p "$work/src/extra" && echo '#include "core/ascii.h"' >"$work/src/extra/stray.h"
expect fail "a folder that is no layer" "extra"

[ $status -eq 0 ] && echo "check-layers refuses every planted fault"
exit $status
