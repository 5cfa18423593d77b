# Sourced by run-program.sh (and by the shell tests): the local service double for a run
# of the program without a service host. POSIX sh.

# service_host_configured <bin-dir>: whether the program has a service to talk to: the
# environment or settings/config.ini beside the program names a host or an address.
service_host_configured() {
    [ -n "$GAVRO_SERVICE_HOST" ] && return 0
    [ -n "$GAVRO_SERVICE_URL" ] && return 0
    configured=$(sed -n 's/^[[:space:]]*\(host\|url\)[[:space:]]*=[[:space:]]*//p' "$1/settings/config.ini" 2>/dev/null |
        tr -d '"[:space:]')
    [ -n "$configured" ]
}

# local_service_dir: sets LOCAL_SERVICE_DIR, the folder under the user's data folder that
# keeps the double's state (accounts, cloud books, chats, rooms), its log, and the process
# ids of the double and of the program run_program started for it. Makes it when missing.
local_service_dir() {
    LOCAL_SERVICE_DIR="${XDG_DATA_HOME:-$HOME/.local/share}/gavrowrite-service"
    mkdir -p "$LOCAL_SERVICE_DIR"
    chmod 700 "$LOCAL_SERVICE_DIR"
}

# start_local_service <bin-dir> [<pid>]: starts the double on loopback in the background,
# its state kept in LOCAL_SERVICE_DIR, waits for it, and exports the addresses and its test
# certificate authority for the programs this shell starts, and for nothing else. Prints the
# address and the demo accounts. LOCAL_SERVICE_PID is the double's process id. The double
# ends when process <pid> ends (by default this shell, or the program it execs), however it
# ends, and only then: it runs in a session of its own, which no signal to this shell's
# process group or terminal reaches. Given <pid>, the program that lost its double, the
# double takes the ports of its last run on the folder again or does not start. Call it in
# the shell itself, not in a subshell. The double does not keep run_program's lock.
# Returns 2, starting nothing and leaving the folder's files alone, while a double it
# started for the folder runs.
start_local_service() {
    local_service_dir
    log="$LOCAL_SERVICE_DIR/service.log"
    if local_service_runs; then
        return 2
    fi
    : > "$log"
    setsid "$1/servicedouble" --state "$LOCAL_SERVICE_DIR" --demo ${2:+--same-ports} --end-with "${2:-$$}" \
        >> "$log" 2>&1 9>&- &
    LOCAL_SERVICE_PID=$!
    echo "$LOCAL_SERVICE_PID" > "$LOCAL_SERVICE_DIR/service.pid"
    tries=0
    until grep -q '^demo account:' "$log"; do
        if ! kill -0 "$LOCAL_SERVICE_PID" 2>/dev/null || [ "$tries" -ge 200 ]; then
            echo "The local service did not start:" >&2
            cat "$log" >&2
            stop_local_service
            return 1
        fi
        sleep 0.05
        tries=$((tries + 1))
    done
    second="env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_CACHE_HOME HOME=/tmp/gavrowrite-second TMPDIR=/tmp/gavrowrite-second"
    for name in GAVRO_SERVICE_URL GAVRO_PUSH_WS_URL GAVRO_PK_WS_URL GAVRO_EXTRA_CA_FILE; do
        value=$(sed -n "s/^$name=//p" "$log")
        export "$name=$value"
        second="$second $name=$value"
    done
    echo "Local service: $GAVRO_SERVICE_URL (state in $LOCAL_SERVICE_DIR)"
    sed -n 's/^demo account: \([^ ]*\) \(.*\)$/Demo account: \1  password: \2/p' "$log"
    echo "E-mail codes for a registration or a password reset appear in $log"
    echo "A second copy as another user, in another terminal while this one runs:"
    echo "  mkdir -p /tmp/gavrowrite-second && $second $(cd "$1" && pwd)/gavrowrite"
}

# local_service_runs: whether the double start_local_service last started for
# LOCAL_SERVICE_DIR still runs (its process id is kept in the folder).
local_service_runs() {
    running=$(cat "$LOCAL_SERVICE_DIR/service.pid" 2>/dev/null) || return 1
    [ -n "$running" ] && [ -r "/proc/$running/cmdline" ] || return 1
    case "$(tr '\0' ' ' < "/proc/$running/cmdline")" in
    *servicedouble*" --state $LOCAL_SERVICE_DIR "*) return 0 ;;
    esac
    return 1
}

# stop_local_service: ends the double started by start_local_service (it saves its state).
stop_local_service() {
    if [ -n "$LOCAL_SERVICE_PID" ]; then
        kill "$LOCAL_SERVICE_PID" 2>/dev/null || true
        wait "$LOCAL_SERVICE_PID" 2>/dev/null || true
        LOCAL_SERVICE_PID=
    fi
}

# process_start <pid>: when the process started (clock ticks since boot); with its id it
# names one process of this boot, where an id alone may name a later one. Empty when none
# runs.
process_start() {
    sed -n 's/^.*) //p' "/proc/$1/stat" 2>/dev/null | cut -d' ' -f20
}

# program_value <pid> <name>: the value of <name> in the environment the process started
# its program with.
program_value() {
    { tr '\0' '\n' < "/proc/$1/environ"; } 2>/dev/null | sed -n "s/^$2=//p"
}

# local_program: prints the process id of the program run_program started pointed at the
# double of LOCAL_SERVICE_DIR, while that program runs (the folder keeps its id and start).
local_program() {
    { read -r program_id program_start < "$LOCAL_SERVICE_DIR/program.pid"; } 2>/dev/null || return 0
    if [ -n "$program_start" ] && [ "$(process_start "$program_id")" = "$program_start" ] &&
        [ -n "$(program_value "$program_id" GAVRO_SERVICE_URL)" ]; then
        echo "$program_id"
    fi
}

# local_service_came_back <pid>: whether the double start_local_service has just started
# again for the running program <pid> serves it: its last run on the folder was the one the
# program was started with (same addresses), and it watches that program (the one found
# before it started). Ends it when not, and says which: back, not back at the program's
# address, or the program ended meanwhile (then it returns 0: nothing is left to do).
local_service_came_back() {
    address=$(program_value "$1" GAVRO_SERVICE_URL)
    moved=
    for name in GAVRO_SERVICE_URL GAVRO_PUSH_WS_URL GAVRO_PK_WS_URL; do
        [ "$(program_value "$1" "$name")" = "$(sed -n "s/^$name=//p" "$log")" ] || moved=yes
    done
    if program_ended "$1"; then
        stop_local_service
        return 0
    fi
    if [ -n "$moved" ]; then
        stop_local_service
        echo "The local service could not come back at $address, where the running Gavro写作 looks for it." >&2
        return 1
    fi
    echo "Gavro写作 was running without its local service: it runs again at $address, as long as that program runs."
}

# program_ended <pid>: whether the program <pid>, which local_program named, has ended since;
# says so.
program_ended() {
    [ "$(local_program)" != "$1" ] || return 1
    echo "Gavro写作 ended while its local service was being brought back: nothing was started."
}

# run_program <bin-dir>: puts the program of <bin-dir> in place of this shell. Without a
# configured service host the local service starts first and lives exactly as long as the
# program. While a program started so runs, this starts no program: it brings that program's
# local service back when that has ended, else starts nothing, and says which. Starts on one
# folder take turns (a lock on start.lock in it, descriptor 9, until this shell ends or
# becomes the program): one brings the service back, the next finds it running.
run_program() {
    if ! service_host_configured "$1"; then
        local_service_dir
        exec 9> "$LOCAL_SERVICE_DIR/start.lock"
        flock 9
        program=$(local_program)
        start_local_service "$1" "$program" || {
            status=$?
            if [ "$status" -eq 2 ]; then
                echo "Gavro写作 is running already, with its local service at" \
                    "$(sed -n 's/^GAVRO_SERVICE_URL=//p' "$log"): nothing was started."
                return 0
            fi
            [ -n "$program" ] && program_ended "$program" && return 0
            return "$status"
        }
        if [ -n "$program" ]; then
            local_service_came_back "$program"
            return
        fi
        echo "$$ $(process_start $$)" > "$LOCAL_SERVICE_DIR/program.pid"
        exec 9>&-
    fi
    exec "$1/gavrowrite"
}
