#!/usr/bin/env bash
# The test run of `make check`: ctest under four X servers, two lanes for the GUI programs' runs
# in the C locale (QEL_C_DISPLAY, QEL_C1_DISPLAY) and two for their runs under ru_RU.UTF-8
# (QEL_RU_DISPLAY, QEL_RU1_DISPLAY); each GUI program belongs to one lane (QEL_DISPLAY_LANE) and
# holds that lane's lock, so no two GUI tests ever share a server and the four go side by side.
# The servers' keys are kept in one file of the build.
# Usage: check.sh BUILD [JOBS [TIMEOUT]] (TIMEOUT: seconds a test may take, 300 unless given).
set -euo pipefail
screen="-screen 0 1280x1024x24"
servers=(QEL_C_DISPLAY QEL_C1_DISPLAY QEL_RU_DISPLAY QEL_RU1_DISPLAY)
case "${1:-}" in
    --display)
        # One more server is up: its display is that of the next lane.
        shift
        n="$1"
        shift
        export "${servers[$n]}=$DISPLAY"
        n=$((n + 1))
        if [ "$n" -lt "${#servers[@]}" ]; then
            exec xvfb-run -a -f "$QEL_XAUTH" -s "$screen" "$0" --display "$n" "$@"
        fi
        export DISPLAY="$QEL_C_DISPLAY"
        cd "$1"
        exec ctest --output-on-failure --timeout "$3" -j"$2"
        ;;
    *)
        build=$(cd "${1:?build folder}" && pwd)
        # The first run in C whatever the desktop; the .ru runs set their own (QEL_LOCALE_RUN).
        export LANG=C LC_ALL=C
        unset LANGUAGE
        export QEL_XAUTH="$build/Xauthority"
        rm -f "$QEL_XAUTH"
        exec xvfb-run -a -f "$QEL_XAUTH" -s "$screen" "$0" --display 0 "$build" "${2:-4}" "${3:-300}"
        ;;
esac
