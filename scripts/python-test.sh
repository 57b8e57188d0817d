#!/usr/bin/env bash
# Installs the Python package (python/) into a virtual environment in
# BUILD_DIR, as its README says (Debian's Python, --system-site-packages,
# pip install --no-build-isolation: nothing fetched), and runs its pytest
# tests against BUILD_DIR's fns-classify.
#   scripts/python-test.sh [BUILD_DIR]     (default: build)
# With FRESH=1 the package builds libfns_classify itself from the tree, as
# on a machine with nothing built; otherwise it links BUILD_DIR's.
# Environment: PYTHON (default /usr/bin/python3), JOBS,
#              FNS_CLASSIFY_COMMAND (the fns-classify to compare with,
#              default BUILD_DIR's).
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(readlink -f "${1:-build}")
python=${PYTHON:-/usr/bin/python3}
command=$(readlink -f "${FNS_CLASSIFY_COMMAND:-$build/fns-classify}")
[[ -x $command ]] || { echo "scripts/python-test.sh: $command is missing; build first" >&2; exit 2; }

venv=$build/python-venv
rm -rf "$venv" "$build/python-build"
"$python" -m venv --system-site-packages "$venv"
export FNS_CLASSIFY_BUILD_BASE=$build/python-build
export CMAKE_BUILD_PARALLEL_LEVEL=${JOBS:-4}
if [[ -n ${FRESH:-} ]]; then
  unset FNS_CLASSIFY_BUILD
else
  export FNS_CLASSIFY_BUILD=$build
fi
"$venv/bin/pip" install --no-build-isolation --no-index --quiet ./python

# From outside the tree, so that the installed package is the one imported;
# no bytecode written into the tree, which another run may be reading.
cd "$build"
export PYTHONDONTWRITEBYTECODE=1
FNS_CLASSIFY_COMMAND=$command "$venv/bin/python" -m pytest -p no:cacheprovider -q \
  "$OLDPWD/python/tests"
