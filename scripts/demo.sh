#!/usr/bin/env bash
# Starts the device simulator on free loopback ports and qelcenter connected to it,
# with a demo home folder under the build folder so the user's own files stay untouched.
# Whatever ends the demo (the window closed, Ctrl+C, a kill of make or of this script) ends
# everything it started, the programs qelcenter started from its window too.
set -euo pipefail
BUILD=${1:-build}
BIN=$(cd "$BUILD/bin" && pwd)
DEMO=$(cd "$BUILD" && pwd)/demo
mkdir -p "$DEMO/home/Documents/qelcenter2/QelData" "$DEMO/home/.config" "$DEMO/run"
# The documents folder of the demo home is its Documents folder, as on a desktop.
echo 'XDG_DOCUMENTS_DIR="$HOME/Documents"' > "$DEMO/home/.config/user-dirs.dirs"
READY="$DEMO/run/ready"
rm -f "$READY"

# Each program runs in a session of its own, so that one signal to its group ends it with all
# it started, and a Ctrl+C reaches this script alone, which then ends them. The shell's own list
# of the programs it started holds each from its start, a signal coming just after it too; it
# drops a program once it has ended, whose group lives on with what the program started (the
# viewer after the window closed), so the group of qelcenter is named too.
stop_started() {
    trap '' INT TERM HUP
    local started p
    started="$(jobs -p) ${CENTER:-}"
    for p in $started; do kill -TERM -- "-$p" 2>/dev/null || true; done
    for p in $started; do wait "$p" 2>/dev/null || true; done
}
trap stop_started EXIT
# A signal ends the script (the EXIT trap does the rest) with the status a shell gives it.
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

# A format (the report set-up) leaves a week of records, so the report has data at once.
setsid "$BIN/qel-sim" --host 127.0.0.1 --port 0 --udp-port 0 --profile demo \
    --history-after-format 7d --ready-file "$READY" &
SIM=$!
for _ in $(seq 100); do [ -s "$READY" ] && break; sleep 0.1; done
[ -s "$READY" ] || { echo "simulator did not start" >&2; exit 1; }
LINE=$(cat "$READY")
TCP=$(sed -n 's/.*tcp=\([0-9]*\).*/\1/p' <<<"$LINE")
UDP=$(sed -n 's/.*udp=\([0-9]*\).*/\1/p' <<<"$LINE")
echo "Simulator: $LINE (Modbus/TCP 127.0.0.1:$TCP, UDP $UDP)"

if [ ! -x "$BIN/qelcenter" ]; then
    echo "qelcenter is not built yet; the simulator runs until Ctrl+C."
    wait "$SIM" || true
    exit 0
fi

# A device list with the one simulated device.
mkdir -p "$DEMO/home/Documents/qelcenter2/QelData/demo"
DEVPATH="$DEMO/home/Documents/qelcenter2/QelData/demo"
# The layout qelcenter itself writes: one attribute per line, each line after the tag's
# first ending with a blank, parity as its character code (69 = 'E').
{
    printf '<?xml version="1.0" encoding="UTF-8"?>\n<DeviceList>\n  <Device '
    printf '\n\t %s ' 'comment="Симулятор QEL-500"' "path=\"$DEVPATH\"" 'ctyp="1"' \
        'ip="127.0.0.1"' "service=\"$TCP\"" "udp=\"$UDP\"" 'to="3000"' 'ser="COM1"' \
        'seradr="10"' 'baud="19200"'
    printf '\n\t parity="69"/>\n</DeviceList>\n'
} > "$DEMO/home/Documents/qelcenter2/devlist.xml"
echo "Starting qelcenter connected to device 0"
# Online reading starts switched off after a connect: the pages show zeros until it runs.
echo "First step: press the wave button \"Старт/Стоп онлайн чтения данных\" on the toolbar to see live values (README, \"First steps\", for the rest)."
# The toolkit's caches and settings stay in the demo home; settings in memory, since without
# a session bus dconf would warn at every write.
HOME="$DEMO/home" XDG_CONFIG_HOME="$DEMO/home/.config" XDG_CACHE_HOME="$DEMO/home/.cache" \
    XDG_DATA_HOME="$DEMO/home/.local/share" XDG_STATE_HOME="$DEMO/home/.local/state" \
    GSETTINGS_BACKEND=memory setsid "$BIN/qelcenter" -c 0 &
CENTER=$!
# Until the window closes; a signal's trap cuts the wait short.
wait "$CENTER" || true
