#!/usr/bin/env bash
# Builds and starts Kivo.
set -euo pipefail
echo "Kivo: the launcher program is not built yet; only its libraries and their tests exist." >&2
exit 1
