#!/bin/sh
# A step that succeeds: "compiles" its argument into out/.
name=${1:-Main}
echo "Compiling $name ..."
mkdir -p out
printf 'built %s\n' "$name" > "out/$name.txt"
echo "Wrote out/$name.txt"
