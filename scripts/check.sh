#!/usr/bin/env bash
# The test run of `make check`: ctest under two X servers, one for the GUI programs' runs in the
# C locale and one for their runs under ru_RU.UTF-8 (QEL_RU_DISPLAY), so that the two go side by
# side instead of one after the other. Both servers' keys are kept in one file of the build.
# Usage: check.sh BUILD [JOBS [TIMEOUT]] (TIMEOUT: seconds a test may take, 300 unless given).
set -euo pipefail
screen="-screen 0 1280x1024x24"
case "${1:-}" in
    --c-display)
        shift
        export QEL_C_DISPLAY="$DISPLAY"
        exec xvfb-run -a -f "$QEL_XAUTH" -s "$screen" "$0" --ru-display "$@"
        ;;
    --ru-display)
        shift
        export QEL_RU_DISPLAY="$DISPLAY" DISPLAY="$QEL_C_DISPLAY"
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
        exec xvfb-run -a -f "$QEL_XAUTH" -s "$screen" "$0" --c-display "$build" "${2:-4}" "${3:-300}"
        ;;
esac
