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

# start_local_service <bin-dir>: starts the double on loopback in the background, its state
# (accounts, cloud books, chats, rooms) kept in a folder under the user's data folder,
# waits for it, and exports the addresses and its test certificate authority for the
# programs this shell starts, and for nothing else. Prints the address and the demo
# accounts. LOCAL_SERVICE_PID is the double's process id. The double ends when this shell
# ends (or the program it execs), however it ends (killed too), and only then: Ctrl+C in
# the terminal and a closed terminal leave it running. Call it in the shell itself, not in a
# subshell. Returns 2, starting nothing and leaving the folder's files alone, while a double
# it started for the folder runs.
start_local_service() {
    LOCAL_SERVICE_DIR="${XDG_DATA_HOME:-$HOME/.local/share}/gavrowrite-service"
    mkdir -p "$LOCAL_SERVICE_DIR"
    chmod 700 "$LOCAL_SERVICE_DIR"
    log="$LOCAL_SERVICE_DIR/service.log"
    if local_service_runs; then
        return 2
    fi
    : > "$log"
    (
        trap '' INT HUP
        exec "$1/servicedouble" --state "$LOCAL_SERVICE_DIR" --demo --parent $$
    ) >> "$log" 2>&1 &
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

# run_program <bin-dir>: puts the program of <bin-dir> in place of this shell. Without a
# configured service host the local service starts first and lives exactly as long as the
# program; while a program started so runs, this starts nothing and says so.
run_program() {
    if ! service_host_configured "$1"; then
        start_local_service "$1" || {
            status=$?
            [ "$status" -eq 2 ] || return "$status"
            echo "Gavro写作 is running already, with its local service at" \
                "$(sed -n 's/^GAVRO_SERVICE_URL=//p' "$log"): nothing was started."
            return 0
        }
    fi
    exec "$1/gavrowrite"
}
