#!/bin/sh
# The program's mutable program-wide objects, read from the symbol tables:
# every object in .data or .bss (not .data.rel.ro, which is written once at
# load and read-only after), local or global, inline ones too.
#   check-program-wide.sh none LIBRARY...   fails when a library holds one
#   check-program-wide.sh at-most N PROGRAM fails when the program holds more
# Compiler-made objects (guard variables, the sanitizers' own) do not count.
set -u

objects() {
    nm -C --format=sysv "$1" 2>/dev/null |
        awk -F'|' '{s = $7; gsub(/ /, "", s); t = $3; gsub(/ /, "", t)}
            s ~ /^\.(data|bss)/ && s !~ /^\.data\.rel\.ro/ && t ~ /^[bBdDu]$/ {print $1}' |
        sed 's/ *$//' |
        grep -v -E 'guard variable|__gxx_personality|DW\.ref|^_|^\.|asan|ubsan|sancov' |
        sort -u
}

mode=${1:-}
shift || true
case "$mode" in
none)
    status=0
    for lib in "$@"; do
        found=$(objects "$lib")
        if [ -n "$found" ]; then
            echo "$(basename "$lib") holds mutable program-wide objects:"
            printf '%s\n' "$found" | sed 's/^/    /'
            status=1
        fi
    done
    [ $status -eq 0 ] && echo "none in: $(for lib in "$@"; do printf '%s ' "$(basename "$lib")"; done)"
    exit $status
    ;;
at-most)
    limit=$1
    program=$2
    # The program's own: the project's namespace, and the entry point's.
    found=$(objects "$program" | grep -E '^hx::|^\(anonymous namespace\)::')
    count=$(printf '%s\n' "$found" | grep -c .)
    printf '%s\n' "$found" | sed 's/^/    /'
    echo "$(basename "$program"): $count mutable program-wide objects, at most $limit allowed"
    [ "$count" -le "$limit" ]
    exit $?
    ;;
*)
    echo "usage: $0 none LIBRARY... | at-most N PROGRAM" >&2
    exit 2
    ;;
esac
