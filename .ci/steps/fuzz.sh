#!/usr/bin/env bash
# Each libFuzzer target for 30 seconds, from its seed corpus.
set -euo pipefail
cd "$(dirname "$0")/../.."

need=()
command -v clang++ >/dev/null || need+=(clang)
compgen -G "/usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a" >/dev/null \
  || need+=(libclang-rt-dev)
if [ ${#need[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update
  apt-get install -y --no-install-recommends "${need[@]}"
fi

bash fuzz/run.sh 30
