#!/bin/sh
# Fails when a build of the fast ditherer for a newer processor level
# defines anything outside its own namespace, converter::<level>::. The
# linker keeps one copy of a function that several objects define (an
# inline one the compiler did not inline, say), and a copy built for a
# newer processor would then run on every one.
# Each argument is LEVEL=OBJECT.
[ $# -gt 0 ] || { echo "no builds of the ditherer given"; exit 1; }
status=0
for build in "$@"; do
  level=${build%%=*}
  object=${build#*=}
  stray=$(nm -C --defined-only "$object" | awk '$2 ~ /^[A-Zuvwi]$/' | grep -v " converter::$level::")
  if [ -n "$stray" ]; then
    echo "the $level build defines outside converter::$level::"
    echo "$stray"
    status=1
  fi
done
exit $status
