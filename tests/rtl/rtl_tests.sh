#!/usr/bin/env bash
# Tests of the reference RTL core (rtl/), one group per ctest test:
#   rtl_tests.sh GROUP WORK FFT16 FFT16_VECTORS RANK_VECTORS CAPI_LIBRARY [SANITIZER_FLAGS]
#   lint     Verilator -Wall lint of the core for N = 16, 64, 256, every input
#            width and fault variant, and of the bench
#   package  a bench importing sv/fft16_pkg.sv lints clean under -Wall
#   cosim    the 16-point core against fft16-vectors sets of every stimulus
#            kind, word for word, with stalls on both handshakes; the
#            per-rank dumps against the model's butterflies; the documented
#            latency and frame period
#   faults   every fault variant fails the comparison, which names the first
#            differing frame and bin
#   rom      the ROM files and the ROM against the model's phase factors
#   dft      N = 64 and 256 (no model vectors yet) against the exact DFT
#            within the truncation bound
# Exit 77 (skipped) only when verilator is not installed outside CI.
set -euo pipefail
group=$1 work=$2 fft16=$3 vectors_tool=$4 rank_vectors=$5 capi_lib=$6 sanitizer_flags=${7:-}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
rtl=$root/rtl

if ! command -v verilator >/dev/null; then
  echo "verilator not installed"
  [ "${CI:-}" = true ] && exit 1
  exit 77
fi
rm -rf "$work"
mkdir -p "$work"
cd "$work"

fail() { echo "FAIL: $*" >&2; exit 1; }
core=("$rtl/radix4_core.sv" "$rtl/cmplx_mul_3.sv" "$rtl/phase_rom.sv" "$rtl/fft_r4dif.sv")

# The model's 16-point ROM files, from a run of fft16 (any input: the ROM
# does not depend on it).
model_rom() {
  mkdir -p rom
  (cd rom && for _ in $(seq 16); do echo "0 0"; done >in.dat &&
    printf '0\nin.dat\nout.dat\n' | "$fft16" >console.txt) || fail "fft16 run for the ROM files"
  [ -s rom/cos1615b.coe ] && [ -s rom/sin1615b.coe ] || fail "fft16 wrote no ROM files"
}

cosim16() {  # cosim16 SET [cosim.sh options]: the set against the model's ROM
  local set=$1
  shift
  "$rtl/cosim.sh" --vectors "$set" --cos rom/cos1615b.coe --sin rom/sin1615b.coe "$@"
}

case $group in
lint)
  for n in 16 64 256; do
    for w in 16 17 18; do
      for f in 0 1 2 3 4; do
        verilator --lint-only -Wall --top-module fft_r4dif -GN=$n -GIN_W=$w -GFAULT=$f "${core[@]}" ||
          fail "lint of fft_r4dif N=$n IN_W=$w FAULT=$f"
      done
    done
    verilator --lint-only -Wall --timing --top-module fft_r4dif_tb -GN=$n "${core[@]}" "$rtl/tb/fft_r4dif_tb.sv" ||
      fail "lint of the bench at N=$n"
  done
  # A length that is no power of 4 is refused at elaboration.
  if verilator --lint-only -Wall --top-module fft_r4dif -GN=32 "${core[@]}" >n32.log 2>&1; then
    fail "N = 32 was accepted"
  fi
  grep -q "N must be a power of 4" n32.log || { cat n32.log; fail "N = 32: no message naming the rule"; }
  echo "lint: clean"
  ;;

package)
  # Uses one import and none of the constants: the package's unused
  # constants must not warn.
  cat >bench.sv <<'EOF'
module bench;
  import fft16_pkg::*;
  initial begin
    int w_re, w_im;
    if (fft16_phase_factor(1, w_re, w_im) == 0) $display("%0d %0d", w_re, w_im);
  end
endmodule
EOF
  verilator --lint-only -Wall "$root/sv/fft16_pkg.sv" bench.sv >lint.log 2>&1 || { cat lint.log; fail "package lint"; }
  [ ! -s lint.log ] || { cat lint.log; fail "the lint printed something"; }
  echo "package: lints clean under -Wall"
  ;;

cosim)
  model_rom
  # 17-bit inputs: every kind at full scale, the overflowing frames included.
  "$vectors_tool" --stimulus mix --frames 600 --seed 5 --input-width 17 --quiet --no-accuracy --out mix17
  cosim16 mix17 --work w17 --stall 25 --seed 3 --ranks
  "$rank_vectors" mix17/input.hex 17 model_rank
  for r in 0 1; do
    python3 "$rtl/compare_dump.py" --unit position "model_rank$r.hex" "w17/rank$r.hex" ||
      fail "rank $r differs from the model's butterflies"
  done
  # 16-bit inputs, the datapath's own width: every kind whose frames fit 16
  # bits at full scale, and the overflow kind at half scale (at full scale
  # its samples need 17 bits).
  for kind in random impulse tone dc corners overflow; do
    amplitude=1
    [ "$kind" = overflow ] && amplitude=0.5
    "$vectors_tool" --stimulus $kind --frames 100 --seed 2 --amplitude $amplitude --quiet --no-accuracy --out "$kind"
    cosim16 "$kind" --work w16 --stall 10 --seed 4 || fail "$kind with 16-bit inputs"
  done
  # The documented timing, with no stall.
  cosim16 random --work w16 --timing >timing.txt || { cat timing.txt; fail "timing"; }
  grep "as documented" timing.txt
  # A core of one's own goes in through --core: here copies of the reference
  # sources from another folder.
  mkdir -p own && cp "${core[@]}" own/
  cosim16 random --work wown --core "$(echo "$work"/own/*.sv)" >own.txt || { cat own.txt; fail "--core"; }
  grep -q "^match" own.txt || { cat own.txt; fail "--core: no match line"; }
  # A sample beyond the core's inputs is refused, never cut.
  if cosim16 mix17 --work w16 --core-width 16 >wide.log 2>&1; then fail "17-bit samples went into a 16-bit core"; fi
  grep -q "beyond the core's 16-bit inputs" w16/sim.log || { cat wide.log; fail "no message for a sample too wide"; }
  ;;

faults)
  model_rom
  "$vectors_tool" --stimulus mix --frames 48 --seed 1 --input-width 17 --quiet --no-accuracy --out set
  grep -v '^//' set/output.hex >expected.words
  "$rank_vectors" set/input.hex 17 model_rank
  # The first rank whose memory differs from the model's: the butterfly
  # faults show in rank 0; the output order fault in no rank, only in the bins.
  declare -A want_rank=([1]=0 [2]=0 [3]=0 [4]=none)
  for f in 1 2 3 4; do
    status=0
    cosim16 set --work w --fault $f --ranks >report.txt 2>&1 || status=$?
    rank=none
    for r in 1 0; do
      python3 "$rtl/compare_dump.py" --unit position "model_rank$r.hex" "w/rank$r.hex" >rank.txt || rank=$r
    done
    [ "$rank" = "${want_rank[$f]}" ] || fail "fault $f: first differing rank $rank, want ${want_rank[$f]}"
    echo "fault $f: first differing rank: $rank"
    [ "$status" = 1 ] || { cat report.txt; fail "fault $f: status $status, not a mismatch"; }
    line=$(grep -m1 '^MISMATCH first at frame' report.txt) || { cat report.txt; fail "fault $f: no first difference named"; }
    frame=$(sed 's/.*frame \([0-9]*\) bin \([0-9]*\).*/\1/' <<<"$line")
    bin=$(sed 's/.*frame \([0-9]*\) bin \([0-9]*\).*/\2/' <<<"$line")
    # The first differing word, found by cmp on the bare words.
    grep -v '^//' w/dump.hex >dump.words
    first=$( (cmp expected.words dump.words || true) | sed -n 's/.* line \([0-9]*\)$/\1/p')
    [ -n "$first" ] || fail "fault $f: cmp finds no difference"
    [ $((first - 1)) = $((16 * frame + bin)) ] ||
      fail "fault $f: the report names frame $frame bin $bin, the first difference is word $((first - 1))"
    echo "fault $f: $line"
  done
  # A dump that stops early is a mismatch too.
  head -n 100 w/dump.hex >short.hex
  if python3 "$rtl/compare_dump.py" set/output.hex short.hex >short.txt; then fail "a short dump matched"; fi
  grep -q "MISMATCH length" short.txt || { cat short.txt; fail "no length mismatch reported"; }
  ;;

rom)
  model_rom
  # The ROM writer for every N gives the model's files at N = 16.
  python3 "$rtl/phase_coe.py" --points 16 cos16.coe sin16.coe
  cmp cos16.coe rom/cos1615b.coe && cmp sin16.coe rom/sin1615b.coe || fail "phase_coe.py differs from the model at N = 16"
  for n in 64 256 1024 4096; do python3 "$rtl/phase_coe.py" --points $n "cos$n.coe" "sin$n.coe"; done
  # The RTL's ROM, loaded from the model's files, against the model's factors.
  python3 "$rtl/coe2mem.py" --depth 16 rom/cos1615b.coe cos.mem
  python3 "$rtl/coe2mem.py" --depth 16 rom/sin1615b.coe sin.mem
  extra=()
  [ -n "$sanitizer_flags" ] && extra=(-CFLAGS "$sanitizer_flags" -LDFLAGS "$sanitizer_flags")
  verilator --binary --timing -Wall --top-module phase_rom_tb --Mdir obj \
    -GCOS_MEM="\"$work/cos.mem\"" -GSIN_MEM="\"$work/sin.mem\"" \
    -CFLAGS "-I$root/capi" -LDFLAGS "-Wl,-rpath,$(dirname "$capi_lib")" "${extra[@]}" \
    "$root/sv/fft16_pkg.sv" "$rtl/phase_rom.sv" "$here/phase_rom_tb.sv" "$capi_lib" >build.log 2>&1 ||
    { cat build.log; fail "build of phase_rom_tb"; }
  obj/Vphase_rom_tb
  # ROM files the RTL cannot take are refused with the line.
  refuse() {  # refuse NAME EXPECTED_TEXT: NAME.coe must be refused with the text
    if python3 "$rtl/coe2mem.py" --depth 16 "$1.coe" out.mem 2>err.txt; then fail "$1.coe was accepted"; fi
    grep -q "$2" err.txt || { cat err.txt; fail "$1.coe: message without '$2'"; }
  }
  sed 's/Data_Width=15/Data_Width=16/' rom/cos1615b.coe >width.coe && refuse width "Data_Width=16"
  sed '$d' rom/cos1615b.coe | sed '$s/,$//' >short.coe && refuse short "15 words"
  sed 's/^7642,$/17642,/' rom/cos1615b.coe >word.coe && refuse word "width.coe:8\|word.coe:8"
  python3 "$rtl/phase_coe.py" --points 64 cos64.coe sin64.coe && refuse cos64 "N = 16"
  echo "rom: the model's ROM files, read as the RTL reads them, hold the model's factors"
  ;;

dft)
  for size in 64:2000 256:120; do
    n=${size%:*} frames=${size#*:}
    python3 "$rtl/phase_coe.py" --points "$n" "cos$n.coe" "sin$n.coe"
    mkdir -p "set$n"
    python3 "$here/dft_check.py" gen --points "$n" --frames "$frames" --out "set$n"
    "$rtl/cosim.sh" --vectors "set$n" --cos "cos$n.coe" --sin "sin$n.coe" --work "w$n" --no-compare --timing --ranks
    python3 "$here/dft_check.py" check --points "$n" "set$n/input.hex" "w$n/dump.hex" || fail "N = $n beyond the bound"
    # The memory after the last rank is the spectrum in digit-reversed order.
    ranks=0
    for ((m = n; m > 1; m /= 4)); do ranks=$((ranks + 1)); done
    python3 "$here/dft_check.py" last-rank --points "$n" "w$n/dump.hex" "w$n/rank$((ranks - 1)).hex" ||
      fail "N = $n: the last rank's memory is not the bins in digit-reversed order"
  done
  # The check has teeth: the variants that change results in the linear
  # range fail it (the saturating one equals the core there).
  for f in 1 2 4; do
    "$rtl/cosim.sh" --vectors set64 --cos cos64.coe --sin sin64.coe --work w64 --no-compare --fault $f >/dev/null
    if python3 "$here/dft_check.py" check --points 64 set64/input.hex w64/dump.hex; then fail "fault $f within the bound"; fi
  done
  ;;

*)
  echo "unknown group $group" >&2
  exit 2
  ;;
esac
