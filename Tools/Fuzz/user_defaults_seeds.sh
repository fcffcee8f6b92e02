#!/usr/bin/env bash
# Writes seed inputs for UserDefaultsFuzzer into <folder>: each is the length of a store file
# (two bytes, little-endian), the file, then writes (kind byte, key length, key, 8 value bytes).
#   bash Tools/Fuzz/user_defaults_seeds.sh prefs-corpus
set -euo pipefail
out="${1:?usage: user_defaults_seeds.sh <folder>}"
mkdir -p "$out"
# seed <name> <file text> <writes as printf text>
seed() {
  local n=${#2}
  { printf "\\$(printf '%03o' $((n % 256)))\\$(printf '%03o' $((n / 256)))"; printf '%s' "$2"; printf "$3"; } > "$out/$1"
}
good='{"ZolvaUserDefaults":1,"values":[["a","i",1],["b","@","text"],["c","f",0.5],["d","d","NaN"],["e","q",-9223372036854775808],["f","d","-Infinity"]]}'
seed whole "$good" ''
seed one-bad-entry '{"ZolvaUserDefaults":1,"values":[["a","i",1],["Language","@",5],["b","d",0.1]]}' ''
seed trailing-comma '{"ZolvaUserDefaults":1,"values":[["a","i",1],["k","f",],["z","@","x"]]}' ''
seed cut-off "${good:0:70}" ''
seed nested '{"ZolvaUserDefaults":1,"values":[["a","i",[[[[[[[[1]]]]]]]]],["b","i",2]]}' ''
seed not-the-format '{"values":[["a","i",1]]}' ''
# Writes over an empty file: an integer, a float NaN, a double infinity, a string.
seed writes '' '\002\001k\001\000\000\000\000\000\000\000\012\001n\000\000\000\000\000\000\370\177\013\001x\000\000\000\000\000\000\360\177\014\001s\005\000\000\000\000\000\000\000hello'
seed mixed "$good" '\014\001b\003\000\000\000\000\000\000\000new\012\001c\000\000\000\000\000\000\360\377'
