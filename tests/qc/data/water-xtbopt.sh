#!/bin/sh
# Makes water-xtbopt.log: the optimisation log xtb (Debian's package) writes for a water molecule.
set -e
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
cd "$work"
printf '3\nwater\nO 0.000 0.000 0.117\nH 0.000 0.800 -0.467\nH 0.000 -0.800 -0.467\n' > water.xyz
OMP_NUM_THREADS=1 xtb water.xyz --opt > xtb.out 2>&1
cp xtbopt.log "$here/water-xtbopt.log"
rm -rf "$work"
