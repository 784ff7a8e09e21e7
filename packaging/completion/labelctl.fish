# fish completion for labelctl: commands, options, printer names of the list and the field names
# of the printer's parameter form (asked of "labelctl __complete", which sends nothing).
function __labelctl_files
    set -l typed (commandline -opc)
    for i in (seq (count $typed))
        if test "$typed[$i]" = --files; and test $i -lt (count $typed)
            echo --files
            echo $typed[(math $i + 1)]
        else if string match -q -- '--files=*' $typed[$i]
            echo $typed[$i]
        end
    end
end
function __labelctl_command
    set -l typed (commandline -opc)
    set -e typed[1]
    set -l skip 0
    for word in $typed
        if test $skip = 1
            set skip 0
            continue
        end
        switch $word
            case --printer --model --port --files --timeout --text --read --width --height --charset --factor --max-width --language --pace --file
                set skip 1
            case '-*'
            case '*'
                echo $word
                return
        end
    end
end
function __labelctl_no_command
    set -l command (__labelctl_command)
    test -z "$command"
end
function __labelctl_setting_params
    set -l command (__labelctl_command)
    test "$command" = params; and contains -- set (commandline -opc)
end
function __labelctl_fields
    set -l typed (commandline -opc)
    for field in (labelctl __complete fields $typed[2..-1] 2>/dev/null)
        echo $field=
    end
end
complete -c labelctl -f
complete -c labelctl -n __labelctl_no_command -a '(labelctl __complete commands (__labelctl_files) 2>/dev/null)'
complete -c labelctl -n 'string match -q -- "-*" (commandline -ct)' -a '(labelctl __complete options (__labelctl_command) (__labelctl_files) 2>/dev/null)'
complete -c labelctl -l printer -x -a '(labelctl __complete printers (__labelctl_files) 2>/dev/null)'
complete -c labelctl -l files -r -F
complete -c labelctl -l file -r -F
complete -c labelctl -l pace -x -a 'ack fixed'
complete -c labelctl -n __labelctl_setting_params -a '(__labelctl_fields)'
