# bash completion for lvlorder                              -*- shell-script -*-
# The options that go with those given; a directory after --board; a file
# after --apply.

_lvlorder() {
    local cur prev
    COMPREPLY=()
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD-1]}
    # "--board=DIR": bash splits the word at the "=" (COMP_WORDBREAKS).
    if [[ $prev == = && $COMP_CWORD -ge 2 ]]; then
        prev=${COMP_WORDS[COMP_CWORD-2]}
    elif [[ $cur == = ]]; then
        prev=${COMP_WORDS[COMP_CWORD-1]} cur=
    fi

    case $prev in
        --board)
            compopt -o filenames 2>/dev/null
            mapfile -t COMPREPLY < <(compgen -d -- "$cur")
            return 0
            ;;
        --apply)
            compopt -o filenames 2>/dev/null
            mapfile -t COMPREPLY < <(compgen -f -- "$cur")
            return 0
            ;;
    esac

    case $cur in
        --board=*|--apply=*)
            local option=${cur%%=*} value=${cur#*=}
            compopt -o filenames 2>/dev/null
            if [[ $option == --board ]]; then
                mapfile -t COMPREPLY < <(compgen -P "$option=" -d -- "$value")
            else
                mapfile -t COMPREPLY < <(compgen -P "$option=" -f -- "$value")
            fi
            return 0
            ;;
    esac

    local options="--board --show --list --sort --apply --undo --replace-old --edit --arrange --dry-run -n --json --help -h --version -V"
    # Of these, only what goes with the words given: one mode, with the
    # options that mode takes; --help and --version alone.
    local -A takes=([--show]=" --json " [--list]=" " [--sort]=" --replace-old --dry-run --json "
        [--apply]=" --replace-old --dry-run --json " [--edit]=" --replace-old --dry-run "
        [--arrange]=" --replace-old --dry-run " [--undo]=" --dry-run --json ")
    local word given=" " mode= i
    for ((i = 1; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]%%=*}
        [[ $word == -n ]] && word=--dry-run
        [[ $word == -* ]] || continue
        given+="$word "
        [[ -n ${takes[$word]+mode} ]] && mode=$word
    done
    # A mode goes with what is given when it takes every option given.
    fits() {
        local flag
        for flag in --json --replace-old --dry-run; do
            [[ $given == *" $flag "* && ${takes[$1]} != *" $flag "* ]] && return 1
        done
        return 0
    }
    local offered= m flag
    for word in $options; do
        flag=$word
        [[ $word == -n ]] && flag=--dry-run
        case $word in
            --board) [[ $given == *" --board "* ]] || offered+=" $word" ;;
            --help|-h|--version|-V) [[ $given == " " ]] && offered+=" $word" ;;
            --json|--replace-old|--dry-run|-n)
                [[ $given == *" $flag "* ]] && continue
                for m in ${mode:-${!takes[@]}}; do
                    if fits "$m" && [[ ${takes[$m]} == *" $flag "* ]]; then
                        offered+=" $word"
                        break
                    fi
                done
                ;;
            *) [[ -z $mode ]] && fits "$word" && offered+=" $word" ;;
        esac
    done
    unset -f fits
    mapfile -t COMPREPLY < <(compgen -W "$offered" -- "$cur")
    return 0
}
complete -F _lvlorder lvlorder
