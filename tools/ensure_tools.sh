#!/usr/bin/env bash
# Usage: tools/ensure_tools.sh TEST-COMMAND DEBIAN-PACKAGE...
# Runs TEST-COMMAND (a shell snippet); when it fails, installs the Debian packages (root on
# the project's machines, else through sudo) and runs it again, failing if it still fails.
set -euo pipefail
check=$1
shift
if bash -c "$check" >/dev/null 2>&1; then exit 0; fi
echo "Installing: $*" >&2
sudo=""
if [ "$(id -u)" != 0 ]; then sudo=sudo; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq >/dev/null
$sudo apt-get install -y -qq "$@" >/dev/null
bash -c "$check" >/dev/null 2>&1 || { echo "still missing after installing $*: $check" >&2; exit 1; }
