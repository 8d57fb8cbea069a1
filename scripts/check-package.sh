#!/bin/sh
# Checks the Debian package `make package` left in BUILD_DIR, without
# installing it: the files it holds (exactly those expected), the dependencies
# dpkg-shlibdeps found, lintian (any error fails), the changelog's version,
# and the packaged programs run from an extracted copy: --help and --version,
# the bash completion, and the help texts found where the package puts them.
#   check-package.sh BUILD_DIR
set -eu

BUILD_DIR=${1:?usage: check-package.sh BUILD_DIR}
SOURCE_DIR=$(cd "$(dirname "$0")/.." && pwd)
PACKAGE=hx715util

failures=0
fail() {
    echo "check-package: FAIL: $*" >&2
    failures=$((failures + 1))
}

set -- "$BUILD_DIR"/${PACKAGE}_*.deb
if [ $# -ne 1 ] || [ ! -f "$1" ]; then
    echo "check-package: want one ${PACKAGE}_*.deb in $BUILD_DIR (make package), found: $*" >&2
    exit 1
fi
DEB=$1
VERSION=$(dpkg-deb -f "$DEB" Version)
echo "check-package: $DEB (version $VERSION)"

scratch=$(mktemp -d)
radio_pid=
cleanup() {
    if [ -n "$radio_pid" ]; then kill "$radio_pid" 2>/dev/null || true; fi
    rm -rf "$scratch"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

# The regular files, exactly: a file missing or one too many (a test program,
# a source file) both fail.
{
    echo ./usr/bin/hx715util
    echo ./usr/bin/hx715-radio
    for text in "$SOURCE_DIR"/help/K7QUT*.HLP; do
        echo "./usr/share/hx715util/help/$(basename "$text")"
    done
    echo ./usr/share/man/man1/hx715util.1.gz
    echo ./usr/share/man/man1/hx715-radio.1.gz
    echo ./usr/share/bash-completion/completions/hx715util
    echo ./usr/share/bash-completion/completions/hx715-radio
    echo ./usr/share/doc/$PACKAGE/copyright
    echo ./usr/share/doc/$PACKAGE/changelog.gz
} | LC_ALL=C sort >"$scratch/wanted"
dpkg-deb -c "$DEB" >"$scratch/contents"
awk '$1 !~ /^d/ { print $6 }' "$scratch/contents" | LC_ALL=C sort >"$scratch/files"
if ! diff -u "$scratch/wanted" "$scratch/files" >"$scratch/files.diff"; then
    fail "the package's files differ from those wanted (- missing, + not wanted):"
    sed -n '3,$p' "$scratch/files.diff" | grep '^[-+]' >&2 || true
fi
awk '$2 != "root/root" { print "  " $6 " belongs to " $2 }' "$scratch/contents" >"$scratch/owners"
[ -s "$scratch/owners" ] && fail "files not owned by root: $(cat "$scratch/owners")"
for program in hx715util hx715-radio; do
    grep -q -- "^-rwxr-xr-x .* ./usr/bin/$program\$" "$scratch/contents" ||
        fail "/usr/bin/$program is not an executable of mode 0755"
done

# Depends, from the libraries the programs link.
DEPENDS=$(dpkg-deb -f "$DEB" Depends)
echo "check-package: Depends: $DEPENDS"
echo "$DEPENDS" | grep -q 'libc6 (>=' || fail "Depends does not name libc6: $DEPENDS"
echo "$DEPENDS" | grep -Eq 'libncursesw[0-9]+ \(>=|libtinfo[0-9]+ \(>=' ||
    fail "Depends names neither libncursesw nor libtinfo: $DEPENDS"
# libnettle: the SHA-256 calls are in every release of its soname, so no
# version need follow it.
echo "$DEPENDS" | grep -Eq '(^|, )libnettle[0-9]+(t64)?( \(>=|,|$)' ||
    fail "Depends does not name libnettle: $DEPENDS"

# lintian: errors fail, warnings are shown.
lintian --fail-on none "$DEB" >"$scratch/lintian" 2>&1 || fail "lintian did not run"
grep -v 'running with root privileges' "$scratch/lintian" >&2 || true
if grep -q '^E:' "$scratch/lintian"; then fail "lintian reports errors"; fi

# The programs, unpacked and run from there.
ROOT=$scratch/root
dpkg-deb -x "$DEB" "$ROOT"
for program in hx715util hx715-radio; do
    if ! "$ROOT/usr/bin/$program" --help >"$scratch/help" 2>&1; then
        fail "$program --help did not exit with 0"
    elif ! grep -q "^Usage: $program" "$scratch/help"; then
        fail "$program --help shows no usage: $(head -1 "$scratch/help")"
    fi
done
"$ROOT/usr/bin/hx715util" --version | grep -q "^hx715util $VERSION " ||
    fail "hx715util --version is not $VERSION: $("$ROOT/usr/bin/hx715util" --version)"
# Installed, it finds the texts through the directory compiled into it too.
grep -aq '/usr/share/hx715util/help' "$ROOT/usr/bin/hx715util" ||
    fail "hx715util has not /usr/share/hx715util/help compiled in as its help directory"
CHANGELOG_VERSION=$(gzip -dc "$ROOT/usr/share/doc/$PACKAGE/changelog.gz" | sed -n '1s/^[^(]*(\([^)]*\)).*/\1/p')
[ "$CHANGELOG_VERSION" = "$VERSION" ] ||
    fail "the changelog's newest entry is $CHANGELOG_VERSION, the package $VERSION"

bash "$SOURCE_DIR/completion/test-completion.sh" "$ROOT/usr/share/bash-completion/completions" \
    "$ROOT/usr/bin" || fail "bash completion"

# The help texts: the unpacked hx715util, started in an empty directory
# against the unpacked radio, shows a text on F1 and F3 of the help menu, and
# says it has none once the package's help directory is moved away. Where the
# package is installed, the compiled-in directory would answer instead, so
# only the first half is shown then.
mkdir "$scratch/work"
"$ROOT/usr/bin/hx715-radio" --link "$scratch/radio" --no-realtime 2>"$scratch/radio.log" &
radio_pid=$!
tries=0
while [ ! -L "$scratch/radio" ] && [ $tries -lt 100 ]; do
    sleep 0.05
    tries=$((tries + 1))
done
help_shown() {
    (cd "$scratch/work" && /usr/bin/python3 - "$ROOT/usr/bin/hx715util" "$scratch/radio" "$1") <<'EOF'
import os, sys, time
import pexpect, pyte

program, link, wanted = sys.argv[1:]
screen = pyte.Screen(80, 25)
stream = pyte.ByteStream(screen)
env = dict(os.environ, TERM="xterm-256color", LANG="C.UTF-8", LC_ALL="C.UTF-8")
child = pexpect.spawn(program, ["--device", link], dimensions=(25, 80), env=env, timeout=10)

def wait_for(text, seconds=10):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if any(text in line for line in screen.display):
            return True
        try:
            stream.feed(child.read_nonblocking(65536, timeout=0.1))
        except pexpect.TIMEOUT:
            pass
        except pexpect.EOF:
            break
    return False

steps = [("Press Any Key To Continue", " "), ("Main menu", "\x1bOP"), ("select required Help text", "\x1bOR")]
for text, key in steps:
    if not wait_for(text):
        print("never saw %r:\n%s" % (text, "\n".join(screen.display)), file=sys.stderr)
        sys.exit(1)
    child.send(key)
found = wait_for(wanted, 5)
if not found:
    print("never saw %r:\n%s" % (wanted, "\n".join(screen.display)), file=sys.stderr)
child.terminate(force=True)
sys.exit(0 if found else 1)
EOF
}
if [ ! -L "$scratch/radio" ]; then
    fail "the unpacked hx715-radio did not start: $(cat "$scratch/radio.log")"
else
    help_shown "READ/WRITE CODEPLUG DATA" ||
        fail "the unpacked hx715util shows no help text from usr/share/hx715util/help"
    if [ -e /usr/share/hx715util/help ]; then
        echo "check-package: /usr/share/hx715util/help exists (installed): the unpacked" \
            "program's own help directory is not told from it"
    else
        mv "$ROOT/usr/share/hx715util/help" "$ROOT/usr/share/hx715util/moved"
        help_shown "No help available at this point" ||
            fail "the unpacked hx715util found help texts without usr/share/hx715util/help"
    fi
fi

if [ "$failures" -ne 0 ]; then
    echo "check-package: $failures check(s) failed" >&2
    exit 1
fi
echo "check-package: $DEB is good"
