#!/bin/sh
# A step slow enough to stop: one line a second.
n=${1:-10}
i=1
while [ "$i" -le "$n" ]; do
    echo "step $i of $n"
    sleep 1
    i=$((i + 1))
done
echo "done"
