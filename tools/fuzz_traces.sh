#!/usr/bin/env bash
# Fuzzes the trace reader with libFuzzer, ASan and UBSan for a bounded time,
# starting from the committed traces.
#   tools/fuzz_traces.sh SECONDS
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
out=build/fuzz
mkdir -p "$out/corpus"
cp tests/trace/golden/*.jsonl tests/trace/bad/*.jsonl "$out/corpus/"
# The JSON headers alone, not the whole of /usr/include.
mkdir -p "$out/json-include"
ln -sfn /usr/include/nlohmann "$out/json-include/nlohmann"
json_dir=$out/json-include
cxx=$(command -v clang++ || command -v clang++-14)
"$cxx" -std=c++17 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -DAMBRIX_TOOL_VERSION='"fuzz"' -I. -Isrc -isystem "$json_dir" \
  trace/fuzz/trace_reader_fuzz.cpp trace/trace_reader.cpp trace/trace_view.cpp trace/members.cpp \
  trace/trace_format.cpp trace/trace_line.cpp src/irconfig/ir_block.cpp src/diagnostics/replies.cpp \
  src/hub/register_frame.cpp src/hub/exchange.cpp src/hub/hub_kind.cpp src/tuning/tuning_layout.cpp \
  -o "$out/trace_reader_fuzz"
"$out/trace_reader_fuzz" -max_total_time="$seconds" -max_len=8192 -print_final_stats=1 \
  -artifact_prefix="$out/" "$out/corpus" 2>&1 | tee "$out/fuzz.log" | grep -E '^(#[0-9]+ *DONE|stat::number_of_executed_units|==[0-9]+==ERROR|SUMMARY)' || true
grep -q 'stat::number_of_executed_units' "$out/fuzz.log" || { tail -30 "$out/fuzz.log"; exit 1; }
! grep -qE '==[0-9]+==ERROR|^SUMMARY|deadly signal' "$out/fuzz.log"
