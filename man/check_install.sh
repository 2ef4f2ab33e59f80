#!/bin/sh
# Installs the build into a temporary prefix and checks what a user gets
# there: both programs run from the bin directory, and man finds both pages
# and renders them without a single warning.
#
#   check_install.sh CMAKE BUILD_DIR CONFIG BINDIR MANDIR PAGE_SUFFIX
#
# PAGE_SUFFIX is how the installed pages' names end after ".1": ".gz" for
# gzipped pages, empty for pages installed as written.
#
# Exit status 0 when all is well, 1 on a failure, 77 when man is missing.
set -u
cmake=$1 build=$2 config=$3 bindir=$4 mandir=$5 suffix=${6-}

fail() {
  echo "FAIL: $*"
  exit 1
}

prefix=$(mktemp -d) || fail "no temporary directory"
trap 'rm -rf "$prefix"' EXIT

"$cmake" --install "$build" --prefix "$prefix" ${config:+--config "$config"} >/dev/null ||
  fail "cmake --install into $prefix failed"

# Wrong arguments: the usage text and exit status 1, as for any failure.
check_usage() {
  program=$prefix/$bindir/$1 expected=$2
  shift 2
  [ -x "$program" ] || fail "$program is not installed"
  out=$("$program" "$@" </dev/null)
  status=$?
  [ "$status" -eq 1 ] || fail "$program $*: exit status $status, not 1"
  case $out in
    *"$expected"*) ;;
    *) fail "$program $*: no usage text in: $out" ;;
  esac
}
check_usage tonarix "The format is Tonarix"
check_usage tonalog "The format is Tonalog" only-one-argument

# Asked for their version, the installed programs answer with exit status 0.
for program in tonarix tonalog; do
  out=$("$prefix/$bindir/$program" --version </dev/null) || fail "$program --version: exit status $?"
  case $out in
    "$program "*) ;;
    *) fail "$program --version answers: $out" ;;
  esac
done

command -v man >/dev/null 2>&1 || {
  echo "manual pages not checked: man (man-db) is not installed"
  exit 77
}
for page in tonarix tonalog; do
  file=$prefix/$mandir/man1/$page.1$suffix
  [ -f "$file" ] || fail "$file is not installed"
  if [ -n "$suffix" ]; then
    [ ! -e "$prefix/$mandir/man1/$page.1" ] || fail "$page.1 is installed uncompressed beside $file"
    gzip -t "$file" || fail "$file is not a whole gzip file"
  fi
  found=$(MANPATH=$prefix/$mandir man -w "$page" 2>&1) || fail "man -w $page: $found"
  [ "$found" = "$file" ] || fail "man $page finds '$found', not $file"
  for width in 80 60; do
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=$width MANPAGER=cat PAGER=cat man --warnings=w -l "$file" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "man -l $page.1 at width $width warns: $warnings"
  done
  text=$(LC_ALL=C.UTF-8 MANWIDTH=80 MANPAGER=cat PAGER=cat man -l "$file" 2>/dev/null)
  for section in SYNOPSIS OPTIONS DIALOGUE "SETTINGS FILE" "EXIT STATUS" EXAMPLES; do
    case $text in
      *"$section"*) ;;
      *) fail "$page.1 renders without a $section section" ;;
    esac
  done
done
echo "installed programs and manual pages check out"
