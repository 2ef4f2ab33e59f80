#!/usr/bin/env bash
# Checks the Debian package as a user of the machine meets it: lintian finds
# no error and no warning, the dependencies are the shared runtimes the
# programs use, and once installed with dpkg -i (as root) both programs run
# from another folder as the build's own do, man and bash-completion find
# their files, and dpkg -r leaves nothing of the package behind.
#
#   packaging/check_package.sh BUILD [STATIC_BUILD]
#
# BUILD is the build folder, configured with -DTONARI_STATIC=OFF, in which
# `cpack -G DEB` made the package. STATIC_BUILD, a build with the default
# static linking, is packaged too, into a temporary folder, to check that its
# package depends on nothing.
set -euo pipefail

build=$(cd "$1" && pwd)
static_build=${2:+$(cd "$2" && pwd)}
source=$(cd "$(dirname "$0")/.." && pwd)
sample=$source/examples/sample-scan.pcx

fail() {
  echo "package check: $*" >&2
  exit 1
}

shopt -s nullglob
debs=("$build"/*.deb)
((${#debs[@]} == 1)) || fail "$build holds ${#debs[@]} packages, not one"
deb=${debs[0]}
name=$(dpkg-deb --field "$deb" Package)
echo "package check: $deb"

work=$(mktemp -d)
installed=
cleanup() {
  [[ -z $installed ]] || dpkg -r "$name" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

lintian --fail-on error,warning "$deb" || fail "lintian reports an error or a warning"

depends=$(dpkg-deb --field "$deb" Depends)
for runtime in libc6 libstdc++6; do
  [[ ", $depends" == *", $runtime "* ]] || fail "the package does not depend on $runtime: '$depends'"
done
if [[ -n $static_build ]]; then
  cpack --config "$static_build/CPackConfig.cmake" -G DEB -B "$work/static" >/dev/null 2>&1 ||
    fail "cpack failed on the static build $static_build"
  static_debs=("$work"/static/*.deb)
  static_depends=$(dpkg-deb --field "${static_debs[0]}" Depends)
  [[ -z $static_depends ]] || fail "the static build's package depends on '$static_depends'"
fi

files=()
while IFS= read -r entry; do
  files+=("${entry#.}")
done < <(dpkg-deb --fsys-tarfile "$deb" | tar -t)

dpkg -i "$deb" >/dev/null || fail "dpkg -i $deb failed"
installed=yes

# Both programs from /usr/bin, run in a folder of their own, write what the
# build's programs write.
for program in tonarix tonalog; do
  [[ $(command -v "$program") == /usr/bin/$program ]] || fail "$program is not found in /usr/bin"
done
mkdir "$work/installed" "$work/built"
(cd "$work/installed" && tonalog "$sample" 1 && tonarix "$sample" sample-gray 1) </dev/null >/dev/null ||
  fail "the installed programs failed on the sample scan"
(cd "$work/built" && "$build/tonalog" "$sample" 1 && "$build/tonarix" "$sample" sample-gray 1) </dev/null >/dev/null ||
  fail "the build's programs failed on the sample scan"
for result in sample-gray.pcx 'TONASTAT.$$$'; do
  cmp -s "$work/installed/$result" "$work/built/$result" || fail "the installed programs wrote another $result"
done
[[ $(tonarix --version) == "tonarix "* ]] || fail "tonarix --version answers '$(tonarix --version)'"

for page in tonarix tonalog; do
  found=$(man -w "$page" 2>&1) || fail "man -w $page: $found"
  [[ $found == /usr/share/man/man1/$page.1.gz ]] || fail "man -w $page finds '$found'"
done

for program in tonarix tonalog; do
  bash --norc --noprofile -c "source /usr/share/bash-completion/bash_completion && __load_completion $program &&
    complete -p $program" >/dev/null 2>&1 || fail "bash-completion does not load the completion of $program"
done

dpkg -r "$name" >/dev/null || fail "dpkg -r $name failed"
installed=
status=$(dpkg-query --show --showformat='${db:Status-Status}' "$name" 2>/dev/null || true)
[[ -z $status || $status == not-installed ]] || fail "$name is still known to dpkg as '$status'"
for path in "${files[@]}"; do
  if [[ $path == */ ]]; then
    # A folder may stay only where another package's files keep it.
    [[ ! -d $path || -n $(ls -A "$path") ]] || fail "dpkg -r left the empty folder $path"
  else
    [[ ! -e $path ]] || fail "dpkg -r left $path"
  fi
done
echo "package check: lintian clean, installed, used and removed without a trace"
