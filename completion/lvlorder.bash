# bash completion for lvlorder                              -*- shell-script -*-
# Options; a directory after --board; a file after --apply.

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

    local options="--board --show --sort --apply --undo --replace-old --edit --arrange --dry-run -n --json --help -h --version -V"
    mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
    return 0
}
complete -F _lvlorder lvlorder
