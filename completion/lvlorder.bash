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

    # Only what goes with the words given: one mode; --json with --show;
    # --replace-old with --sort, --apply or --edit; --dry-run with those and
    # --undo; --help and --version alone.
    local modes="--show --list --sort --apply --edit --undo" word mode= given=" "
    local i
    for ((i = 1; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        [[ $word == -* ]] || continue
        word=${word%%=*}
        [[ $word == -n ]] && word=--dry-run
        [[ " $modes " == *" $word "* ]] && mode=$word
        given+="$word "
    done
    local allowed=$modes
    [[ $given == *" --json "* ]] && allowed="--show"
    [[ $given == *" --replace-old "* ]] && allowed="--sort --apply --edit"
    [[ $given == *" --dry-run "* ]] && allowed=${allowed/--show /} && allowed=${allowed/--list /}
    [[ -n $mode ]] && allowed=$mode
    local options= m
    [[ $given == *" --board "* ]] || options+=" --board"
    if [[ -z $mode ]]; then
        for m in $allowed; do
            [[ $given == *" --json "* && $m != --show ]] && continue
            options+=" $m"
        done
    fi
    [[ " $allowed " == *" --show "* && $given != *" --json "* ]] && options+=" --json"
    if [[ $given != *" --replace-old "* && $given != *" --json "* ]]; then
        [[ " $allowed " == *" --sort "* || " $allowed " == *" --apply "* || " $allowed " == *" --edit "* ]] &&
            options+=" --replace-old"
    fi
    if [[ $given != *" --dry-run "* && $given != *" --json "* ]]; then
        [[ " $allowed " == *" --sort "* || " $allowed " == *" --apply "* || " $allowed " == *" --edit "* ||
            " $allowed " == *" --undo "* ]] && options+=" --dry-run -n"
    fi
    [[ $given == " " ]] && options+=" --help -h --version -V"
    mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
    return 0
}
complete -F _lvlorder lvlorder
