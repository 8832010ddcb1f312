#!/bin/sh
# Prints "URI SUITE" for each binary package source that this machine's apt
# configuration names and enables, one-line and deb822 formats alike, in the
# order apt reads them.
set -eu
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    awk '$1 == "deb" { i = 2; if ($i ~ /^\[/) { while ($i !~ /\]$/) i++; i++ }
                      u = $i; sub(/\/$/, "", u); print u, $(i + 1) }' "$f"
done
for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    awk 'BEGIN { RS = ""; FS = "\n" }
         { types = uris = suites = ""; on = 1
           for (i = 1; i <= NF; i++) {
               if ($i ~ /^#/) continue
               split($i, kv, ":"); k = tolower(kv[1]); v = substr($i, length(kv[1]) + 2)
               if (k == "types") types = v; else if (k == "uris") uris = v
               else if (k == "suites") suites = v; else if (k == "enabled" && v ~ /no/) on = 0
           }
           if (!on || types !~ /(^| )deb( |$)/) next
           nu = split(uris, u, " "); ns = split(suites, s, " ")
           for (a = 1; a <= nu; a++) for (b = 1; b <= ns; b++) { x = u[a]; sub(/\/$/, "", x); print x, s[b] } }' "$f"
done
