#!/bin/sh
# Writes to the build log through the log channel rather than its own output:
# forgekit-log is installed beside forgekit and finds the channel by FKPIPE.
if ! command -v forgekit-log >/dev/null 2>&1; then
    echo "forgekit-log is not on PATH; install Forgekit (scripts/run-example does)" >&2
    exit 1
fi
echo "Sending two lines to the log channel"
forgekit-log "logger: hello from the log channel"
echo "logger: and one from standard input" | forgekit-log
