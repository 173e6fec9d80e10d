#!/bin/sh
# A step that fails: a compiler error on standard error and exit code 2.
echo "Compiling broken.c ..."
echo "broken.c:3:1: error: expected ';' before '}' token" >&2
exit 2
