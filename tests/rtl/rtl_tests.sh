#!/usr/bin/env bash
# Tests of the reference RTL core (rtl/), one group per ctest test:
#   rtl_tests.sh GROUP WORK FFT16 FFT_VECTORS FFT_COMPARE CAPI_LIBRARY [SANITIZER_FLAGS]
#   lint     Verilator -Wall lint of the core for N = 16, 64, 256, every input
#            width, fault variant and overflow mode, and of the bench
#   package  a bench importing sv/fft16_pkg.sv lints clean under -Wall
#   cosim    the core at N = 16 and 64 against sets of fft-vectors of every
#            stimulus kind, word for word with fft-compare, with stalls on
#            both handshakes; the per-rank dumps against the set's rank
#            files; the documented latency and frame period; the packings;
#            the saturating core against sets of the saturating datapath
#   faults   every fault variant fails fft-compare, whose report names the
#            first differing frame and rank (or bin), as found apart here
#   rom      the RTL's ROM, loaded from the ROM files of a set of every N,
#            against the model's plan of that N over DPI-C
#   dft      N = 64 and 256 against the exact DFT within the truncation bound
#   icarus   the core compiles and runs under Icarus Verilog (N = 16, 64,
#            256), its bins the model's; a length no power of 4 is refused
# Exit 77 (skipped) only when verilator (for icarus: iverilog) is not
# installed outside CI.
set -euo pipefail
group=$1 work=$2 fft16=$3 vectors_tool=$4 compare_tool=$5 capi_lib=$6 sanitizer_flags=${7:-}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
rtl=$root/rtl
export FFT_COMPARE=$compare_tool

simulator=verilator
[ "$group" = icarus ] && simulator=iverilog
if ! command -v $simulator >/dev/null; then
  echo "$simulator not installed"
  [ "${CI:-}" = true ] && exit 1
  exit 77
fi
rm -rf "$work"
mkdir -p "$work"
cd "$work"

fail() { echo "FAIL: $*" >&2; exit 1; }
core=("$rtl/radix4_core.sv" "$rtl/cmplx_mul_3.sv" "$rtl/phase_rom.sv" "$rtl/fft_r4dif.sv")

vectors() {  # vectors DIR [fft-vectors options]: a set of hex files only
  local out=$1
  shift
  "$vectors_tool" "$@" --formats hex --quiet --no-accuracy --out "$out" || fail "fft-vectors $*"
}

ranks_of() {  # ranks_of N: log4 N
  local n=$1 r=0
  for ((; n > 1; n /= 4)); do r=$((r + 1)); done
  echo $r
}

# The bare words of a hex file, one a line.
words() { grep -v '^//' "$1"; }

# first_difference SET WORK N: the earliest word of the bench's dumps in WORK
# that differs from the set's files, found here by cmp on the bare words:
# the first frame that differs in any dump, and in it the first rank, then the
# output; printed as "frame F rank R position P" or "frame F bin K".
first_difference() {
  local set=$1 dir=$2 n=$3 best="" best_frame="" r line place
  local names=() dumps=() places=()
  for ((r = 0; r < $(ranks_of "$n"); r++)); do
    [ -f "$dir/rank$r.hex" ] || continue
    names+=("$set/rank$r.hex") dumps+=("$dir/rank$r.hex") places+=("rank $r position")
  done
  names+=("$set/output.hex") dumps+=("$dir/dump.hex") places+=("bin")
  for i in "${!names[@]}"; do
    line=$(cmp <(words "${names[$i]}") <(words "${dumps[$i]}") 2>/dev/null | sed -n 's/.* line \([0-9]*\)$/\1/p')
    [ -n "$line" ] || continue
    place="frame $(((line - 1) / n)) ${places[$i]} $(((line - 1) % n))"
    if [ -z "$best" ] || [ $(((line - 1) / n)) -lt "$best_frame" ]; then
      best=$place best_frame=$(((line - 1) / n))
    fi
  done
  echo "${best:-none}"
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
    verilator --lint-only -Wall --top-module fft_r4dif -GN=$n -GSATURATE=1 "${core[@]}" ||
      fail "lint of the saturating fft_r4dif N=$n"
    for saturate in 0 1; do
      verilator --lint-only -Wall --timing --top-module fft_r4dif_tb -GN=$n -GSATURATE=$saturate "${core[@]}" \
        "$rtl/tb/fft_r4dif_tb.sv" || fail "lint of the bench at N=$n, SATURATE=$saturate"
    done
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
  for n in 16 64; do
    # 17-bit inputs: every kind at full scale, the overflowing frames
    # included; the frame memory after every rank against the set's rank
    # files, with gaps on both handshakes.
    frames=600
    [ $n = 64 ] && frames=200
    vectors mix17-$n --points $n --stimulus mix --frames $frames --seed 5 --input-width 17 --ranks
    "$rtl/cosim.sh" --vectors mix17-$n --work w17-$n --stall 25 --seed 3 --ranks >mix17-$n.txt ||
      { cat mix17-$n.txt; fail "N = $n: mix with 17-bit inputs and its ranks"; }
    for ((r = 0; r < $(ranks_of $n); r++)); do
      grep -q "^rank $r: match, $frames frames" mix17-$n.txt || { cat mix17-$n.txt; fail "N = $n: rank $r not compared"; }
    done
    # A frame whose s_last comes one sample early is flagged, and only it
    # (the bench checks the flag of every frame); the core still counts N
    # samples a frame, so every bin matches.
    "$rtl/cosim.sh" --vectors mix17-$n --work w17-$n --stall 25 --misframe 5 >misframe-$n.txt ||
      { cat misframe-$n.txt; fail "N = $n: a misframed frame"; }
    grep -q "frame 5 flagged misframed" misframe-$n.txt && grep -q "^match" misframe-$n.txt ||
      { cat misframe-$n.txt; fail "N = $n: the misframed frame 5 not flagged"; }
    # 16-bit inputs, the datapath's own width: every kind whose frames fit
    # 16 bits at full scale; overflow and mix at half scale (at full scale
    # their samples need 17 bits).
    for kind in random impulse tone dc corners overflow mix; do
      amplitude=1
      case $kind in overflow | mix) amplitude=0.5 ;; esac
      vectors "$kind-$n" --points $n --stimulus $kind --frames 100 --seed 2 --amplitude $amplitude
      "$rtl/cosim.sh" --vectors "$kind-$n" --work w16-$n --stall 10 --seed 4 >"$kind-$n.txt" ||
        { cat "$kind-$n.txt"; fail "N = $n: $kind with 16-bit inputs"; }
    done
    # The documented timing, with no stall.
    "$rtl/cosim.sh" --vectors random-$n --work w16-$n --timing >timing-$n.txt || { cat timing-$n.txt; fail "N = $n: timing"; }
    grep "as documented" timing-$n.txt
  done
  # The saturating core (SATURATE, from the set's VEC_DP_OVERFLOW) against
  # sets of the saturating datapath: every kind, the overflowing frames
  # included, and the ranks of mix.
  for n in 16 64; do
    for kind in random corners overflow mix; do
      vectors sat-$kind-$n --points $n --overflow saturate --stimulus $kind --frames 200 --seed 8 --input-width 17 --ranks
      "$rtl/cosim.sh" --vectors sat-$kind-$n --work wsat-$n --stall 10 --ranks >sat-$kind-$n.txt ||
        { cat sat-$kind-$n.txt; fail "N = $n: $kind through the saturating core"; }
    done
    grep -q "^rank 0: match" sat-mix-$n.txt || { cat sat-mix-$n.txt; fail "N = $n: saturating ranks not compared"; }
    ls wsat-$n | grep -q -- "-s1-f0$" || fail "N = $n: the saturating sets did not build the saturating core"
  done
  # The packing with the imaginary part high: the bench reads and writes the
  # words in the set's layout (VEC_IN_RE_LSB and the others).
  vectors imre --points 64 --stimulus mix --frames 40 --seed 7 --input-width 17 --packing im-re --ranks
  "$rtl/cosim.sh" --vectors imre --work w17-64 --ranks >imre.txt || { cat imre.txt; fail "the im-re packing"; }
  # A core of one's own goes in through --core: here copies of the reference
  # sources from another folder.
  mkdir -p own && cp "${core[@]}" own/
  "$rtl/cosim.sh" --vectors random-16 --work wown --core "$(echo "$work"/own/*.sv)" >own.txt ||
    { cat own.txt; fail "--core"; }
  grep -q "^match" own.txt || { cat own.txt; fail "--core: no match line"; }
  # A sample beyond the core's inputs is refused, never cut.
  if "$rtl/cosim.sh" --vectors mix17-16 --work w16-16 --core-width 16 >wide.log 2>&1; then
    fail "17-bit samples went into a 16-bit core"
  fi
  grep -q "beyond the core's 16-bit inputs" w16-16/sim.log || { cat wide.log; fail "no message for a sample too wide"; }
  # Sets the bench cannot take are refused with what to do (status 2).
  refuse() {  # refuse SET TEXT
    local status=0
    "$rtl/cosim.sh" --vectors "$1" --work wrefuse >refuse.txt 2>&1 || status=$?
    [ $status = 2 ] && grep -q -- "$2" refuse.txt || { cat refuse.txt; fail "$1: status $status, want 2 and '$2'"; }
  }
  vectors split --points 16 --stimulus dc --frames 2 --packing split
  refuse split "make the set with --packing re-im or im-re"
  mkdir -p noheader && cp random-16/input.hex random-16/output.hex noheader/
  refuse noheader "make the set again with fft-vectors"
  vectors rounded --points 16 --rounding convergent --stimulus dc --frames 2
  refuse rounded "VEC_DP_ROUNDING = convergent; the core's datapath has truncate"
  ;;

faults)
  # Each variant against a set with rank files: fft-compare must fail and
  # name the first differing frame and rank (the butterfly faults) or bin
  # (the output order), which must be the first difference found here; then
  # against the output alone, where it must name the first differing bin.
  declare -A want=([1]="rank 0" [2]="rank 0" [3]="rank" [4]="bin")
  fault() {  # fault F: the variant F at every N, in w<N>-f<F>
    local f=$1 n w status line named found
    for n in 16 64; do
      w=w$n-f$f
      status=0
      "$rtl/cosim.sh" --vectors set$n --work $w --fault $f --ranks >$w.txt 2>&1 || status=$?
      [ "$status" = 1 ] || { cat $w.txt; fail "N = $n fault $f: status $status, not a difference"; }
      line=$(grep -m1 '^MISMATCH first at frame' $w.txt) || { cat $w.txt; fail "N = $n fault $f: no first difference named"; }
      named=$(sed 's/^MISMATCH first at \(frame [0-9]* [a-z]* [0-9]*\( position [0-9]*\)\{0,1\}\):.*/\1/' <<<"$line")
      found=$(first_difference set$n $w $n)
      [ "$named" = "$found" ] || fail "N = $n fault $f: the report names '$named', the first difference is '$found'"
      grep -q "^frame [0-9]* ${want[$f]}" <<<"$found" || fail "N = $n fault $f: first difference '$found', want ${want[$f]}"
      echo "N = $n fault $f: $line"
      # What the report suggests: bins exchanged, found in the reordering.
      if [ $f = 4 ]; then
        grep -q "the words before the reordering match" $w.txt || { cat $w.txt; fail "N = $n fault 4: no hint"; }
        grep -q "exchanged" $w.txt || { cat $w.txt; fail "N = $n fault 4: no exchanged bins"; }
      fi
      # Without the rank dumps, the output's first differing bin.
      status=0
      "$compare_tool" set$n $w/dump.hex >$w-bins.txt || status=$?
      [ "$status" = 1 ] || { cat $w-bins.txt; fail "N = $n fault $f: output alone, status $status"; }
      rm -f $w/rank[0-9]*.hex
      found=$(first_difference set$n $w $n)
      grep -q "^MISMATCH first at $found:" $w-bins.txt || { cat $w-bins.txt; fail "N = $n fault $f: output alone, want '$found'"; }
    done
    if [ $f = 1 ]; then
      # On frames where nothing wraps: every word twice the expected one.
      "$rtl/cosim.sh" --vectors small --work w64-f1 --fault 1 --ranks >small.txt 2>&1 || true
      grep -q "about twice the expected one: a halving left out in rank 0" small.txt || { cat small.txt; fail "fault 1: no hint"; }
    fi
  }
  for n in 16 64; do vectors set$n --points $n --stimulus mix --frames 48 --seed 1 --input-width 17 --ranks; done
  vectors small --points 64 --stimulus random --amplitude 0.25 --frames 20 --ranks
  # The variants side by side: each builds its own bench.
  pids=()
  for f in 1 2 3 4; do
    fault $f >fault$f.log 2>&1 &
    pids+=($!)
  done
  failed=0
  for f in 1 2 3 4; do
    wait "${pids[$((f - 1))]}" || failed=1
    cat fault$f.log
  done
  [ $failed = 0 ] || fail "a fault variant was not named as it should be"
  # A dump that stops early is a difference too, though every word it has
  # is right.
  head -n 100 set16/output.hex >short.hex
  if "$compare_tool" set16 short.hex >short.txt; then fail "a short dump matched"; fi
  grep -q "the dump is short" short.txt || { cat short.txt; fail "no short dump reported"; }
  ;;

rom)
  # The model's ROM files of every N, from one-frame sets; at 16 points they
  # are fft16's own (any input: the ROM does not depend on it).
  mkdir -p rom
  (cd rom && for _ in $(seq 16); do echo "0 0"; done >in.dat &&
    printf '0\nin.dat\nout.dat\n' | "$fft16" >console.txt) || fail "fft16 run for the ROM files"
  for n in 16 64 256 1024 4096; do
    vectors set$n --points $n --stimulus dc --frames 1
    python3 "$rtl/coe2mem.py" --depth $n set$n/cos${n}15b.coe cos$n.mem
    python3 "$rtl/coe2mem.py" --depth $n set$n/sin${n}15b.coe sin$n.mem
  done
  cmp rom/cos1615b.coe set16/cos1615b.coe && cmp rom/sin1615b.coe set16/sin1615b.coe ||
    fail "the 16-point set's ROM files are not fft16's"
  # The RTL's ROM at every N against the model's plan of N points.
  extra=()
  [ -n "$sanitizer_flags" ] && extra=(-CFLAGS "$sanitizer_flags" -LDFLAGS "$sanitizer_flags")
  verilator --binary --timing -Wall --top-module phase_rom_tb --Mdir obj \
    -CFLAGS "-I$root/capi" -LDFLAGS "-Wl,-rpath,$(dirname "$capi_lib")" "${extra[@]}" \
    "$root/sv/fft16_pkg.sv" "$rtl/phase_rom.sv" "$here/phase_rom_tb.sv" "$capi_lib" >build.log 2>&1 ||
    { cat build.log; fail "build of phase_rom_tb"; }
  obj/Vphase_rom_tb >rom.txt || { cat rom.txt; fail "the RTL's ROM differs from the model's"; }
  cat rom.txt
  [ "$(grep -c "phase factors as the model's plan holds them" rom.txt)" = 5 ] || fail "not every N checked"
  # The check has teeth: one word changed in the 64-point cosine table
  # (line 1 is a comment, line 2 + m holds |cos| of W^m) is seen in the four
  # factors folded from it: the real parts of W^5 and W^37, the imaginary
  # parts of W^21 and W^53.
  cp cos64.mem cos64.good && sed -i '7s/.*/0000/' cos64.mem
  if obj/Vphase_rom_tb >bad.txt 2>&1; then fail "a changed ROM word passed"; fi
  for k in 5 21 37 53; do
    grep -q "MISMATCH N = 64, W^$k:" bad.txt || { cat bad.txt; fail "the changed word is not seen at W^$k"; }
  done
  [ "$(grep -c "MISMATCH N = 64" bad.txt)" = 4 ] || { cat bad.txt; fail "the changed word is seen elsewhere"; }
  mv cos64.good cos64.mem
  # ROM files the RTL cannot take are refused with the line.
  refuse() {  # refuse NAME EXPECTED_TEXT: NAME.coe must be refused with the text
    if python3 "$rtl/coe2mem.py" --depth 16 "$1.coe" out.mem 2>err.txt; then fail "$1.coe was accepted"; fi
    grep -q "$2" err.txt || { cat err.txt; fail "$1.coe: message without '$2'"; }
  }
  sed 's/Data_Width=15/Data_Width=16/' rom/cos1615b.coe >width.coe && refuse width "Data_Width=16"
  sed '$d' rom/cos1615b.coe | sed '$s/,$//' >short.coe && refuse short "15 words"
  sed 's/^7642,$/17642,/' rom/cos1615b.coe >word.coe && refuse word "width.coe:8\|word.coe:8"
  cp set64/cos6415b.coe cos64.coe && refuse cos64 "N = 16"
  # A word that the quarter wave cannot fold: |cos| of W^1 is read from
  # W^9 (line 16), so W^1 (line 8) is named, with the word it came from.
  sed '16s/.*/1234,/' rom/cos1615b.coe >fold.coe && refuse fold "fold.coe:8: W^1's cos word 7642 is 30274, but the quarter wave folds 28108 there from W^9 (line 16)"
  sed '12s/.*/1234,/' rom/sin1615b.coe >foldsin.coe && refuse foldsin "foldsin.coe:20: W^13's sin word"
  echo "rom: the model's ROM files, read as the RTL reads them, hold the model's factors at every N"
  ;;

dft)
  for size in 64:2000 256:120; do
    n=${size%:*} frames=${size#*:}
    python3 "$here/dft_check.py" gen --points "$n" --frames "$frames" --out "frames$n.dat"
    vectors "set$n" --points "$n" --input "frames$n.dat"
    "$rtl/cosim.sh" --vectors "set$n" --work "w$n" --no-compare --timing --ranks
    python3 "$here/dft_check.py" check --points "$n" "set$n/input.hex" "w$n/dump.hex" || fail "N = $n beyond the bound"
    # The memory after the last rank is the spectrum in digit-reversed order.
    python3 "$here/dft_check.py" last-rank --points "$n" "w$n/dump.hex" "w$n/rank$(($(ranks_of "$n") - 1)).hex" ||
      fail "N = $n: the last rank's memory is not the bins in digit-reversed order"
  done
  # The check has teeth: the variants that change results in the linear
  # range fail it (the saturating one equals the core there).
  for f in 1 2 4; do
    "$rtl/cosim.sh" --vectors set64 --work w64 --no-compare --fault $f >/dev/null
    if python3 "$here/dft_check.py" check --points 64 set64/input.hex w64/dump.hex; then fail "fault $f within the bound"; fi
  done
  ;;

icarus)
  # A bench of its own (tests/rtl/icarus_tb.sv), both handshakes always
  # ready; Icarus's "sorry" notes on always_comb sensitivity are left out of
  # the log.
  build() {  # build OUT N [FRAMES SET]
    local out=$1 n=$2 frames=${3:-1} set=${4:-none}
    iverilog -g2012 -o "$out" -s icarus_tb -Picarus_tb.N="$n" -Picarus_tb.FRAMES="$frames" \
      -Picarus_tb.INPUT="\"$set/input.hex\"" -Picarus_tb.DUMP="\"$out.hex\"" \
      -Picarus_tb.COS_MEM="\"$set/cos.mem\"" -Picarus_tb.SIN_MEM="\"$set/sin.mem\"" \
      "${core[@]}" "$here/icarus_tb.sv" 2>&1 | grep -v "sorry: constant selects" || true
    [ -f "$out" ] || fail "iverilog: N = $n did not compile"
  }
  for size in 16:60 64:30 256:6; do
    n=${size%:*} frames=${size#*:}
    vectors set$n --points $n --stimulus mix --amplitude 0.5 --frames $frames --seed 9
    python3 "$rtl/coe2mem.py" --depth $n set$n/cos${n}15b.coe set$n/cos.mem
    python3 "$rtl/coe2mem.py" --depth $n set$n/sin${n}15b.coe set$n/sin.mem
    build icarus$n $n $frames set$n
    vvp -n icarus$n >icarus$n.log 2>&1 || { cat icarus$n.log; fail "vvp: N = $n"; }
    "$compare_tool" set$n icarus$n.hex >compare$n.txt || { cat compare$n.txt; fail "N = $n under Icarus"; }
    echo "N = $n: $(tail -n 1 compare$n.txt)"
  done
  # The check of N holds under Icarus too, at time 0.
  build icarus32 32
  if vvp -n icarus32 >n32.log 2>&1; then cat n32.log; fail "N = 32 ran under Icarus"; fi
  grep -q "N must be a power of 4" n32.log || { cat n32.log; fail "N = 32: no message naming the rule"; }
  ;;

*)
  echo "unknown group $group" >&2
  exit 2
  ;;
esac
