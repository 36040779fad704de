# SPDX-License-Identifier: MIT
# bash completion for brivox-cli: the subcommands, each one's options, the
# method names after -m (as `brivox-cli methods` lists them, without the
# notes after a TAB; letter case ignored; a name holding blanks is
# offered in the quotes the word was begun with, else with its blanks
# escaped), the formats after --format, and "-" after -e and --files-from.
# The lists below are what `brivox-cli --help` and each subcommand's --help
# show; a test holds them to it.

_brivox_cli_commands="methods sum generate verify update join"

_brivox_cli_method_names=("Checksum 8" "Checksum 16" "Checksum 32" "CRC-16" "CRC-32" "ETHERNET" "SDLC"
    "CCITT" "CRC-16 Reverse" "SDLC Reverse" "LRCC-16" "IBM" "IBM Reverse" "CCITT Reverse" "MD4" "MD5"
    "ZModem" "PK-Zip" "ARJ" "ARC" "LHA" "Zoo" "SHA-1" "SHA-256" "SHA-512" "BLAKE3" "XXH3-128" "MD5 (RFC 1321)"
    "SHA-224" "SHA-384" "SHA-512/256" "BLAKE2b-512")

# The options of one subcommand, or of the program itself for "".
_brivox_cli_options() {
    case $1 in
        "") echo "-h --help --version" ;;
        methods) echo "-h --help" ;;
        sum) echo "-h --help -m --method" ;;
        generate) echo "-h --help -k --key-file --format -m --method -r --recurse -i --include -x --exclude" \
                       "--files-from --names-only --overwrite --force -q --quiet --json --wait --no-state -j --jobs" ;;
        verify) echo "-h --help -k --key-file -m --method -e --errors-file --force --new -r --recurse -q --quiet" \
                     "--json --notify --no-state -j --jobs" ;;
        update) echo "-h --help -k --key-file -m --method -r --recurse -i --include -x --exclude --names-only" \
                     "--prune --wait --no-state -q --quiet --json" ;;
        join) echo "-h --help -o --output --wait" ;;
    esac
}

# Adds the method names that begin with the word typed so far.
_brivox_cli_methods() {
    local typed=$1 quote="" name
    [[ $typed == [\"\']* ]] && quote=${typed:0:1} && typed=${typed:1}
    typed=${typed//\\ / }
    for name in "${_brivox_cli_method_names[@]}"; do
        [[ ${name,,} == "${typed,,}"* ]] || continue
        if [[ -n $quote ]]; then
            COMPREPLY+=("$quote$name$quote")
        else
            COMPREPLY+=("${name// /\\ }")
        fi
    done
}

# After -e and --files-from: "-" (standard output or input) beside the file names
# while nothing or only "-" is typed; past that, bash's own file names.
_brivox_cli_file_or_dash() {
    [[ -n $1 && $1 != - ]] && return 0
    compopt -o filenames 2>/dev/null
    mapfile -t COMPREPLY < <(compgen -f -- "$1")
    COMPREPLY=(- "${COMPREPLY[@]}")
}

_brivox_cli() {
    COMPREPLY=()
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]} command="" i
    for ((i = 1; i < COMP_CWORD; i++)); do
        case " $_brivox_cli_commands " in
            *" ${COMP_WORDS[i]} "*) command=${COMP_WORDS[i]} && break ;;
        esac
    done

    case $prev in
        -m | --method) _brivox_cli_methods "$cur" && return 0 ;;
        -k | --key-file | -o | --output) return 0 ;;  # file names: bash's own completion
        --format) mapfile -t COMPREPLY < <(compgen -W "brivox gnu bsd sfv" -- "$cur") && return 0 ;;
        --files-from) _brivox_cli_file_or_dash "$cur" && return 0 ;;  # a file, or "-"
        -e | --errors-file) _brivox_cli_file_or_dash "$cur" && return 0 ;;
        -i | --include | -x | --exclude | -j | --jobs) return 0 ;;
    esac
    if [[ -z $command ]]; then
        mapfile -t COMPREPLY < <(compgen -W "$_brivox_cli_commands $(_brivox_cli_options "")" -- "$cur")
    elif [[ $cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W "$(_brivox_cli_options "$command")" -- "$cur")
    fi
    return 0
}

complete -o bashdefault -o default -F _brivox_cli brivox-cli
