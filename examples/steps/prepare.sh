#!/bin/sh
# Pre-build step: shows where the build runs and what it was given.
echo "Preparing the build in $(pwd)"
echo "FKBASEDIR=$FKBASEDIR"
echo "INCLUDE=$INCLUDE"
echo "LIB=$LIB"
mkdir -p out
