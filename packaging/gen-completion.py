#!/usr/bin/python3
"""Writes the bash and zsh completion of orvaneip-cli from its own help text.

usage: gen-completion.py PROGRAM BASH_OUTPUT ZSH_OUTPUT

Commands and options complete from what the program says it takes; a file or folder value
completes paths; a choice (ali|wechat) completes its words; every other value (a line, a user
name, a number) completes nothing, so that no key press ever waits for the network."""

import sys

import helptext


def value_kind(value):
    if isinstance(value, list):
        return "choice"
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
    per_command = {}
    for name, usage in helptext.commands(text):
        own = helptext.options(helptext.command_help(program, name, usage, text))
        per_command[name] = {k: v for k, v in own.items() if k not in global_opts}
    return global_opts, per_command


def bash(global_opts, per_command):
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
        elif kind == "free":
            cases.append(f"        {name}) return ;;")
    command_cases = []
    for name, opts in sorted(per_command.items()):
        command_cases.append(f'        {name}) opts="{" ".join(sorted(opts))}" ;;')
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

    local commands="{" ".join(sorted(per_command))}"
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

    local opts=""
    case $command in
{chr(10).join(command_cases)}
        help) COMPREPLY=($(compgen -W "$commands" -- "$cur")); return ;;
    esac
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$opts $global" -- "$cur"))
    fi
}} &&
    complete -F _orvaneip_cli orvaneip-cli
"""


def zsh_spec(name, value):
    kind = value_kind(value)
    if kind == "file":
        return f"'{name}=:file:_files'"
    if kind == "dir":
        return f"'{name}=:folder:_files -/'"
    if kind == "choice":
        return f"'{name}=:{name.lstrip('-')}:({' '.join(value)})'"
    if kind == "free":
        return f"'{name}=:{value.lower()}: '"
    return f"'{name}'"


def zsh(global_opts, per_command):
    globals_ = " \\\n        ".join(zsh_spec(k, v) for k, v in sorted(global_opts.items()))
    cases = []
    for name, opts in sorted(per_command.items()):
        specs = " ".join(zsh_spec(k, v) for k, v in sorted(opts.items()))
        cases.append(f"        ({name}) _arguments {specs} '*: :' ;;" if specs
                     else f"        ({name}) _arguments '*: :' ;;")
    return f"""#compdef orvaneip-cli
# zsh completion for orvaneip-cli, made from the program's own help text when it was built.

_orvaneip_cli() {{
    local curcontext="$curcontext" state line
    typeset -A opt_args
    _arguments -C \\
        {globals_} \\
        '1:command:({" ".join(sorted(per_command))} help)' \\
        '*:: :->args'
    case $state in
    (args)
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
    global_opts, per_command = model(program)
    if not per_command:
        sys.exit(f"gen-completion: {program} --help lists no commands")
    with open(bash_out, "w", encoding="utf-8") as f:
        f.write(bash(global_opts, per_command))
    with open(zsh_out, "w", encoding="utf-8") as f:
        f.write(zsh(global_opts, per_command))


if __name__ == "__main__":
    main()
