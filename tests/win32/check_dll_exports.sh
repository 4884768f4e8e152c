#!/usr/bin/env bash
# The DLL's export table must be exactly the expected names: every listed name
# and, for each stdcall one, name@N (the expected list comes from the public
# header's prototypes through export_decorations).
# Usage: check_dll_exports.sh <objdump> <dll> <command printing the expected names...>
set -euo pipefail
objdump=$1
dll=$2
shift 2
actual=$("$objdump" -p "$dll" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' |
  sed -n 's/^[[:space:]]*\[[[:space:]]*[0-9]*\][[:space:]]*//p' | sort)
expected=$("$@" | tr -d '\r' | sed '/^$/d' | sort)
if [ "$actual" != "$expected" ]; then
  echo "the DLL's exports differ from the expected names (< exported only, > expected only):"
  diff <(echo "$actual") <(echo "$expected") || true
  exit 1
fi
plain=$(echo "$actual" | grep -vc @ || true)
decorated=$(echo "$actual" | grep -c @ || true)
echo "exports as expected: $plain plain names, $decorated decorated ones"
