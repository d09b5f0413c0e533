#!/usr/bin/env bash
# Starts the standalone instrument and waits for its window, titled "Corvane".
# Exits 77 (skipped) when there is no display.
set -u
app="$1"
[[ -n "${DISPLAY:-}" ]] || { echo "no display"; exit 77; }
command -v xwininfo >/dev/null || { echo "xwininfo missing"; exit 77; }

home=$(mktemp -d)
HOME="$home" "$app" >/dev/null 2>&1 &
pid=$!
trap 'kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; rm -rf "$home"' EXIT

for _ in $(seq 1 100); do
    if xwininfo -root -tree 2>/dev/null | grep -q '"Corvane"'; then
        echo "window \"Corvane\" is shown"
        exit 0
    fi
    kill -0 "$pid" 2>/dev/null || { echo "the standalone exited early"; exit 1; }
    sleep 0.1
done
echo "no window titled \"Corvane\" within 10 s"
exit 1
