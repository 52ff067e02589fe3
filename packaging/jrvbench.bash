# SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
# SPDX-License-Identifier: MIT
# bash completion for jrvbench: subcommands and fleet's own (merge), their
# options, encode's MESSAGE words and the values of the options that have a
# fixed set.
_jrvbench() {
    local cur prev words cword
    _init_completion || return

    local subcommands="decode encode send serve fleet read dissector"
    local sub="" i
    for ((i = 1; i < cword; i++)); do
        case ${words[i]} in
            decode | encode | send | serve | fleet | read | dissector) sub=${words[i]}; break ;;
        esac
    done

    case $prev in
        --encoding) COMPREPLY=($(compgen -W "gbk utf-8" -- "$cur")); return ;;
        --type | --save-type) COMPREPLY=($(compgen -W "1 2 3 4 5 6 7" -- "$cur")); return ;;
        --ping-interval | --save-interval) COMPREPLY=($(compgen -W "off 0 1000" -- "$cur")); return ;;
        --data | --data-file | --record | --report) _filedir; return ;;
        --scenario) _filedir 'json'; return ;;
        --report-format) COMPREPLY=($(compgen -W "junit json" -- "$cur")); return ;;
        --set) _filedir 'json'; return ;;
        --host | --bind) _known_hosts_real -- "$cur"; return ;;
        --metrics) return ;;
        --port | --wait | --connect-timeout | --idle-limit | --max-devices | --threads | --max-packet | \
            --max-pending | --log-data-limit | --devices | --connect-rate | \
            --duration | --answer-timeout | --device-id | --api-key | --project-id | --auth-info | --target | \
            --msg-no | --time | --description | --expect | --only | --stream | --until-devices)
            return ;;
    esac

    local options
    case $sub in
        "") options="--help --version" ;;
        decode) options="--help --device --json --crlf --encoding --each" ;;
        encode) options="--help --device-id --api-key --project-id --auth-info --target --type --msg-no --time
                 --description --data --data-file --encoding --set --allow-files" ;;
        send) options="--help --host --port --wait --connect-timeout --decode --crlf --expect --record --encoding --set
              --only --go-on --allow-files --max-packet --raw" ;;
        serve) options="--help --port --bind --idle-limit --max-devices --threads --max-packet --max-pending
               --log-data-limit --metrics
               --no-commands --record --scenario --allow-files --report --report-format --until-devices --duration
               --encoding" ;;
        read) options="--help --port --device --json --stream --encoding" ;;
        dissector) options="--help --encoding" ;;
        fleet) options="--help --host --port --devices --connect-rate --duration --ping-interval --save-interval
                --save-type --api-key --answer-timeout --connect-first --requests --shard --threads --metrics --json merge" ;;
    esac

    # fleet merge: its options, then report files.
    local merge="" k
    if [[ $sub == fleet ]]; then
        for ((k = i + 1; k < cword; k++)); do
            [[ ${words[k]} == merge ]] && merge=1
        done
        [[ -n $merge ]] && options="--help --json"
    fi

    # After encode's MESSAGE, only that message's options.
    local message="" j
    if [[ $sub == encode ]]; then
        for ((j = i + 1; j < cword; j++)); do
            case ${words[j]} in connect | connect-auth | push | save | ping) message=${words[j]} ;; esac
        done
        case $message in
            connect) options="--help --device-id --api-key --encoding" ;;
            connect-auth) options="--help --project-id --auth-info --encoding" ;;
            push) options="--help --target --data --data-file --encoding" ;;
            save) options="--help --type --target --msg-no --time --description --data --data-file --encoding" ;;
            ping) options="--help --encoding" ;;
        esac
    fi

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
    elif [[ -z $sub ]]; then
        COMPREPLY=($(compgen -W "$subcommands" -- "$cur"))
    elif [[ $sub == encode && -z $message ]]; then
        COMPREPLY=($(compgen -W "connect connect-auth push save ping" -- "$cur"))
    elif [[ $sub == read ]]; then
        _filedir '@(pcap|pcapng)'
    elif [[ $sub == fleet && -n $merge ]]; then
        _filedir json
    elif [[ $sub == fleet ]]; then
        COMPREPLY=($(compgen -W "merge" -- "$cur"))
    fi
} &&
    complete -F _jrvbench jrvbench
