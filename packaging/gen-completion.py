#!/usr/bin/python3
"""Writes the bash and zsh completion of orvaneip-cli from its own help text.

usage: gen-completion.py PROGRAM BASH_OUTPUT ZSH_OUTPUT

Commands, their subcommands (on|off|status) and options complete from what the program says
it takes; a file or folder value completes paths; a choice (ali|wechat) completes its words; a
province, a city or a line (PROVINCE, CITY, IP_NUM) completes from the names the listing
commands kept in the data directory ("orvaneip-cli __complete KIND" reads them, and nothing
else); every other value (a user name, a number) completes nothing, so that no key press ever
waits for the network."""

import sys

import helptext


# Placeholders whose values are names the program keeps for completion.
NAMES = {"PROVINCE": "provinces", "CITY": "cities", "IP_NUM": "lines"}


def value_kind(value):
    if isinstance(value, list):
        return "choice"
    if value in NAMES:
        return "names"
    if value in ("FILE", "PEM", "PATH"):
        return "file"
    if value in ("DIR", "FOLDER"):
        return "dir"
    return "free" if value else "flag"


def model(program):
    text = helptext.run_help(program, ["--help"])
    if text is None:
        sys.exit(f"gen-completion: {program} --help failed")
    global_opts = helptext.options(helptext.global_part(text))
    global_opts.setdefault("--help", None)
    per_command, operands = {}, {}
    for name, usage in helptext.commands(text):
        own_help = helptext.command_help(program, name, usage, text)
        own = helptext.options(own_help)
        per_command[name] = {k: v for k, v in own.items() if k not in global_opts}
        valued = {k for k, v in own.items() if v is not None}
        operands[name] = helptext.positionals(helptext.synopsis(own_help, name), valued)
    return global_opts, per_command, operands


def bash(global_opts, per_command, operands):
    every = dict(global_opts)
    for opts in per_command.values():
        every.update(opts)
    valued = " ".join(sorted(k for k, v in every.items() if v is not None))
    cases = []
    for name, value in sorted(every.items()):
        kind = value_kind(value)
        if kind == "file":
            cases.append(f"        {name}) _orvaneip_cli_files; return ;;")
        elif kind == "dir":
            cases.append(f"        {name}) _orvaneip_cli_files -d; return ;;")
        elif kind == "choice":
            words = " ".join(value)
            cases.append(f'        {name}) COMPREPLY=($(compgen -W "{words}" -- "$cur")); return ;;')
        elif kind == "names":
            cases.append(f"        {name}) _orvaneip_cli_names {NAMES[value]}; return ;;")
        elif kind == "free":
            cases.append(f"        {name}) return ;;")
    command_cases, operand_cases = [], []
    for name, opts in sorted(per_command.items()):
        words, first, after = operands[name]
        line = f'        {name}) opts="{" ".join(sorted(opts))}"'
        if words:
            line += f' subcommands="{" ".join(words)}"'
        if first in NAMES:
            line += f" first={NAMES[first]}"
        command_cases.append(line + " ;;")
        for word, placeholder in sorted(after.items()):
            if placeholder in NAMES:
                operand_cases.append(
                    f'        "{name} {word}") _orvaneip_cli_names {NAMES[placeholder]} ;;')
    return f"""# bash completion for orvaneip-cli -*- shell-script -*-
# Made from the program's own help text when it was built.

_orvaneip_cli_files()
{{
    if declare -F _filedir >/dev/null; then
        _filedir "$@"
    elif [[ $1 == -d ]]; then
        COMPREPLY=($(compgen -d -- "$cur"))
    else
        COMPREPLY=($(compgen -f -- "$cur"))
    fi
}}

# The names the program kept (provinces, cities, lines), read from the data directory of this
# command line; never the network.
_orvaneip_cli_names()
{{
    local kind=$1 province="" k
    local -a pass=()
    for ((k = 1; k < cword; k++)); do
        case ${{words[k]}} in
            --data-dir) pass+=(--data-dir "${{words[k + 1]}}") ;;
            --demo) pass+=(--demo) ;;
            --province) province=${{words[k + 1]}} ;;
        esac
    done
    local IFS=$'\\n' kept
    kept=$("${{words[0]}}" "${{pass[@]}}" __complete "$kind" "$province" 2>/dev/null)
    COMPREPLY=($(compgen -W "$kept" -- "$cur"))
}}

_orvaneip_cli()
{{
    local cur prev words cword
    if declare -F _init_completion >/dev/null; then
        _init_completion || return
    else
        words=("${{COMP_WORDS[@]}}")
        cword=$COMP_CWORD
        cur=${{COMP_WORDS[COMP_CWORD]}}
        prev=${{COMP_WORDS[COMP_CWORD - 1]}}
    fi

    case $prev in
{chr(10).join(cases)}
    esac

    local commands="{" ".join(sorted(list(per_command) + ["help"]))}"
    local valued=" {valued} "
    local global="{" ".join(sorted(global_opts))}"
    local i command=""
    for ((i = 1; i < cword; i++)); do
        if [[ $valued == *" ${{words[i]}} "* ]]; then
            ((i++))
        elif [[ ${{words[i]}} != -* ]]; then
            command=${{words[i]}}
            break
        fi
    done

    if [[ -z $command ]]; then
        if [[ $cur == -* ]]; then
            COMPREPLY=($(compgen -W "$global" -- "$cur"))
        else
            COMPREPLY=($(compgen -W "$commands" -- "$cur"))
        fi
        return
    fi

    local opts="" subcommands="" first=""
    case $command in
{chr(10).join(command_cases)}
        help) ((cword == i + 1)) && COMPREPLY=($(compgen -W "$commands" -- "$cur")); return ;;
    esac
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$opts $global" -- "$cur"))
        return
    fi
    # The operands before the word being completed: the first one is the subcommand.
    local j n=0 sub=""
    for ((j = i + 1; j < cword; j++)); do
        if [[ $valued == *" ${{words[j]}} "* ]]; then
            ((j++))
        elif [[ ${{words[j]}} != -* ]]; then
            ((n++ == 0)) && sub=${{words[j]}}
        fi
    done
    if ((n == 0)); then
        [[ -n $first ]] && _orvaneip_cli_names "$first"
        [[ -n $subcommands ]] && COMPREPLY+=($(compgen -W "$subcommands" -- "$cur"))
    elif ((n == 1)); then
        case "$command $sub" in
{chr(10).join(operand_cases)}
        esac
    fi
}} &&
    complete -F _orvaneip_cli orvaneip-cli
"""


def zsh_spec(name, value):
    kind = value_kind(value)
    if kind == "names":
        return f"'{name}=:{value.lower()}:_orvaneip_cli_names {NAMES[value]}'"
    if kind == "file":
        return f"'{name}=:file:_files'"
    if kind == "dir":
        return f"'{name}=:folder:_files -/'"
    if kind == "choice":
        return f"'{name}=:{name.lstrip('-')}:({' '.join(value)})'"
    if kind == "free":
        return f"'{name}=:{value.lower()}: '"
    return f"'{name}'"


def zsh_operands(words, first, after):
    """The operand specs of _arguments: the subcommand words or the first operand, and what
    follows a word (a line after "add")."""
    specs = []
    if words:
        specs.append(f"'1:subcommand:({' '.join(words)})'")
    elif first in NAMES:
        specs.append(f"'1:{first.lower()}:_orvaneip_cli_names {NAMES[first]}'")
    follow = {NAMES[p] for p in after.values() if p in NAMES}
    if len(follow) == 1:
        kind = follow.pop()
        specs.append(f"'2:{kind}:_orvaneip_cli_names {kind}'")
    return specs


def zsh(global_opts, per_command, operands):
    globals_ = " \\\n        ".join(zsh_spec(k, v) for k, v in sorted(global_opts.items()))
    cases = []
    for name, opts in sorted(per_command.items()):
        specs = [zsh_spec(k, v) for k, v in sorted(opts.items())] + zsh_operands(*operands[name])
        cases.append(f"        ({name}) _arguments {' '.join(specs + [repr('*: :')])} ;;")
    return f"""#compdef orvaneip-cli
# zsh completion for orvaneip-cli, made from the program's own help text when it was built.

# The names the program kept (provinces, cities, lines), read from the data directory of this
# command line; never the network.
_orvaneip_cli_names() {{
    local -a names
    local province=${{opt_args[--province]}}
    names=(${{(f)"$(_call_program names orvaneip-cli $_orvaneip_cli_pass __complete $1 "$province" 2>/dev/null)"}})
    compadd -a names
}}

_orvaneip_cli() {{
    local curcontext="$curcontext" state line
    local -a _orvaneip_cli_pass
    typeset -A opt_args
    _arguments -C \\
        {globals_} \\
        '1:command:({" ".join(sorted(per_command))} help)' \\
        '*:: :->args'
    case $state in
    (args)
        [[ -n ${{opt_args[--data-dir]}} ]] && _orvaneip_cli_pass+=(--data-dir ${{opt_args[--data-dir]}})
        (( ${{+opt_args[--demo]}} )) && _orvaneip_cli_pass+=(--demo)
        case $words[1] in
{chr(10).join(cases)}
        (help) _arguments '1:command:({" ".join(sorted(per_command))})' ;;
        esac
        ;;
    esac
}}

_orvaneip_cli "$@"
"""


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    program, bash_out, zsh_out = sys.argv[1:]
    global_opts, per_command, operands = model(program)
    if not per_command:
        sys.exit(f"gen-completion: {program} --help lists no commands")
    with open(bash_out, "w", encoding="utf-8") as f:
        f.write(bash(global_opts, per_command, operands))
    with open(zsh_out, "w", encoding="utf-8") as f:
        f.write(zsh(global_opts, per_command, operands))


if __name__ == "__main__":
    main()
