#!/usr/bin/env bash
# Shell completion as a user at bash meets it: commands and "help COMMAND", subcommands
# (leak-protection on|off|status), and provinces, cities and lines from the names the listing
# commands kept in the data directory, offered with no settings file and no service at all.
#
# usage: completion-check.sh ORVANEIP_CLI BASH_COMPLETION_FILE
set -euo pipefail
cli=$1
script=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/orvaneip-completion.XXXXXX")
trap 'rm -rf "$work"' EXIT
export ORVANEIP_SECRET_STORE=memory QT_QPA_PLATFORM=offscreen
unset ORVANEIP_CONFIG ORVANEIP_DATA_DIR ORVANEIP_PASSWORD
# The completion runs the program by the name the command line starts with.
mkdir "$work/bin"
ln -s "$(readlink -f "$cli")" "$work/bin/orvaneip-cli"
export PATH="$work/bin:$PATH"
data="$work/data"
failures=0

# What bash offers for a command line (a trailing space: a new word is being started).
offered() {
    bash -c '
        source /usr/share/bash-completion/bash_completion 2>/dev/null || true
        source "$0"
        COMP_LINE=$1
        read -ra COMP_WORDS <<<"$1"
        [[ $1 == *" " ]] && COMP_WORDS+=("")
        COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
        COMP_POINT=${#COMP_LINE}
        _orvaneip_cli
        printf "%s\n" "${COMPREPLY[@]}"' "$script" "$1" | sed '/^$/d' | sort | tr '\n' ' '
}

expect() { # COMMAND_LINE EXPECTED_WORDS...
    local line=$1
    shift
    local want
    want=$(printf '%s\n' "$@" | sed '/^$/d' | sort | tr '\n' ' ')
    local got
    got=$(offered "$line")
    if [[ $got != "$want" ]]; then
        echo "FAIL: '$line<TAB>' offered [$got], expected [$want]"
        failures=$((failures + 1))
    else
        echo "ok: '$line<TAB>' [$got]"
    fi
}

# Before any listing command ran there is nothing to offer, and the folder is not made.
expect "orvaneip-cli --data-dir $data cities " ""
[[ ! -e $data ]] || { echo "FAIL: completion made $data"; failures=$((failures + 1)); }

# The listing commands keep what they listed.
orvaneip-cli --data-dir "$data" --demo provinces >/dev/null
orvaneip-cli --data-dir "$data" --demo cities 北京 >/dev/null
mapfile -t page < <(orvaneip-cli --data-dir "$data" --demo -f ip_num lines --page 2)
[[ ${#page[@]} -gt 0 ]] || { echo "FAIL: lines --page 2 listed nothing"; exit 1; }
prefix=${page[0]%?}
mapfile -t lines < <(printf '%s\n' "${page[@]}" | grep -F "$prefix")
mapfile -t beijing < <(orvaneip-cli --data-dir "$data" --demo cities 北京)

# Without settings or a service (no --demo, a settings file that does not exist).
offline="orvaneip-cli --config /nonexistent/orvaneip.ini --data-dir $data"
table=(
    "orvaneip-cli he|help"
    "orvaneip-cli help le|leak-protection"
    "orvaneip-cli --json help st|status"
    "orvaneip-cli leak-protection |on off status"
    "orvaneip-cli leak-protection on --l|--lan"
    "orvaneip-cli recent |clear"
    "orvaneip-cli favourites |list add remove"
    "$offline cities 河|河北 河南"
    "$offline lines --province 北京 --city |${beijing[*]}"
    "$offline lines --province 河|河北 河南"
    "$offline connect --line $prefix|${lines[*]}"
    "$offline rotate --cycle 10 --line $prefix|${lines[*]}"
    "$offline favourites add $prefix|${lines[*]}"
    # A user name, a package or a host is nothing the program keeps.
    "$offline price |"
    "$offline --user |"
)
for row in "${table[@]}"; do
    # shellcheck disable=SC2086 # the expected words are a list
    expect "${row%%|*}" ${row#*|}
done

if ((failures > 0)); then
    echo "$failures completion(s) wrong"
    exit 1
fi
