#!/bin/sh
# Runs a test in a home of its own: fresh HOME and XDG_* folders that are removed afterwards, so
# that no test reads or writes the real user's settings, caches or pictures, and any test can run
# beside any other, or beside a second copy of itself.
set -u
root=$(mktemp -d "${TMPDIR:-/tmp}/avatarkit-test.XXXXXX") || exit 1
trap 'rm -rf "$root"' EXIT
trap 'exit 130' INT TERM
for folder in home config data cache state runtime; do
    mkdir -p "$root/$folder" || exit 1
done
chmod 700 "$root/runtime"
export HOME="$root/home"
export XDG_CONFIG_HOME="$root/config"
export XDG_DATA_HOME="$root/data"
export XDG_CACHE_HOME="$root/cache"
export XDG_STATE_HOME="$root/state"
export XDG_RUNTIME_DIR="$root/runtime"
# In the C locale too: what a test reads must not depend on the language of the machine it runs
# on. A test that wants a language asks for it.
export LC_ALL=C.UTF-8
unset LANGUAGE
"$@"
