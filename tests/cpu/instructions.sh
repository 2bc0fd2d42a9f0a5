#!/usr/bin/env bash
# Lists the instructions in compiled code that the x86-64 baseline (SSE2)
# does not have: POPCNT and LZCNT, SSE3, SSSE3, SSE4.1, SSE4.2, the VEX
# forms (AVX, AVX2, FMA and the like), BMI1 and BMI2.
#
#   instructions.sh [--must-find] [--allow REGEX] FILE...
#
# Exits 0 when no FILE (object, archive or program) holds one, 1 when some
# do, naming each function and instruction. With --must-find the outcome is
# turned round: 0 only when some are found, which shows the check can see
# them. Functions whose demangled name matches REGEX are not checked.
# Exits 2 when it cannot run.
#
# tzcnt is allowed: compilers write rep bsf, which older processors run as
# bsf, and objdump shows it as tzcnt.
set -euo pipefail

must_find=0
allow='^$'
while [ $# -gt 0 ]; do
  case $1 in
    --must-find) must_find=1; shift ;;
    --allow) allow=$2; shift 2 ;;
    *) break ;;
  esac
done
if [ $# -eq 0 ]; then
  echo "instructions.sh: no files to check" >&2
  exit 2
fi
command -v objdump >/dev/null || { echo "instructions.sh: objdump not found" >&2; exit 2; }
for f in "$@"; do
  [ -r "$f" ] || { echo "instructions.sh: cannot read $f" >&2; exit 2; }
done

beyond='^(popcnt|lzcnt'
beyond+='|addsubp[sd]|haddp[sd]|hsubp[sd]|lddqu|movddup|movs[hl]dup|fisttp.*'
beyond+='|pabs[bwd]|palignr|phadd(w|d|sw)|phsub(w|d|sw)|pmaddubsw|pmulhrsw|pshufb|psign[bwd]'
beyond+='|blendv?p[sd]|dpp[sd]|extractps|insertps|movntdqa|mpsadbw|packusdw|pblendvb|pblendw|pcmpeqq'
beyond+='|pextr[bdq]|phminposuw|pinsr[bdq]|pmax(sb|sd|ud|uw)|pmin(sb|sd|ud|uw)|pmov[sz]x.*|pmuldq|pmulld'
beyond+='|ptest|round[ps][sd]'
beyond+='|pcmp[ei]str[im]|pcmpgtq|crc32.*'
beyond+='|v[a-z].*'
beyond+='|andn|bextr|blsi|blsmsk|blsr|bzhi|mulx|pdep|pext|rorx|sarx|shlx|shrx)$'

found=$(
  for f in "$@"; do
    objdump -d -C --no-show-raw-insn "$f" | awk -v file="$f" -v beyond="$beyond" -v allow="$allow" '
      /^[0-9a-f]+ <.*>:$/ { fn = substr($0, index($0, "<") + 1); sub(/>:$/, "", fn); skip = fn ~ allow; next }
      /^ *[0-9a-f]+:\t/ {
        if (skip) next
        split($0, part, "\t")
        split(part[2], word, " ")
        op = word[1]
        if (op ~ /^(rep|repz|repnz|lock|data16|notrack|bnd|cs|ds)$/ && word[2] != "") op = word[2]
        if (op ~ beyond) print file ": " fn ": " op
      }'
  done | sort | uniq -c | sort -rn
)

if [ -n "$found" ]; then
  echo "instructions beyond the x86-64 baseline (count, file, function, instruction):"
  printf "%s\n" "$found" | head -n 20 || true
  [ "$must_find" -eq 1 ] && exit 0
  exit 1
fi
echo "no instruction beyond the x86-64 baseline in $# files"
[ "$must_find" -eq 1 ] && exit 1
exit 0
