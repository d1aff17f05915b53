#!/usr/bin/env bash
# Every test once more under AddressSanitizer and UBSan.
set -euo pipefail
cd "$(dirname "$0")/../.."
make test-sanitizers
