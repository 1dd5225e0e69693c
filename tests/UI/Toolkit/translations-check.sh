#!/usr/bin/env bash
# The English translation is complete: every text the screens pass through tr() today has an
# English entry. The committed .ts is updated from the sources into a copy, which lrelease must
# then compile with no unfinished entry.
# usage: translations-check.sh SOURCE_DIR LUPDATE LRELEASE
set -uo pipefail
src=$1 lupdate=$2 lrelease=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$src/resources/translations/orvaneip_en.ts" "$work/en.ts"
"$lupdate" -silent -no-obsolete -locations none -I "$src/src" -I "$src" -recursive "$src/src/UI" "$src/src/app/gui/main.cpp" \
    -ts "$work/en.ts" || { echo "FAIL: lupdate failed"; exit 1; }
report=$("$lrelease" "$work/en.ts" -qm "$work/en.qm" 2>&1) || { echo "$report"; exit 1; }
echo "$report"
missing=$(/usr/bin/python3 - "$work/en.ts" <<'PY'
import sys, xml.etree.ElementTree as ET
for c in ET.parse(sys.argv[1]).getroot().iter('context'):
    for m in c.iter('message'):
        t = m.find('translation')
        if t.get('type') == 'unfinished' or not (t.text or '').strip():
            print('  %s: %s' % (c.find('name').text, m.find('source').text))
PY
)
if [ -n "$missing" ] || grep -qi 'untranslated\| [1-9][0-9]* unfinished' <<<"$report"; then
    echo "FAIL: texts without English (build the update_translations target, then translate):"
    echo "$missing"
    exit 1
fi
