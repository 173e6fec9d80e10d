#!/bin/sh
# Post-build step: lists what the build made.
echo "Build finished; out/ holds:"
ls out 2>/dev/null
exit 0
