#!/bin/sh
# The shipped programs load none of the reference service's libraries (HTTP server, web
# sockets, QR codes) unless --demo loads its plugin; the plugin itself needs them, which shows
# the check can see them. Usage: programs-without-demo.sh PLUGIN PROGRAM...
set -u
plugin="$1"
shift
service_libraries='libQt6HttpServer|libQt6WebSockets|libqrencode'

# What the dynamic loader maps at start, without running the program (as ldd does).
loaded() { LD_TRACE_LOADED_OBJECTS=1 "$1" 2>&1; }

if ! ldd "$plugin" | grep -Eq "$service_libraries"; then
    echo "the demo plugin $plugin does not need the service's libraries: the check is blind" >&2
    exit 1
fi
status=0
for program in "$@"; do
    found=$(loaded "$program" | grep -E "$service_libraries")
    if [ -n "$found" ]; then
        echo "$program loads the reference service's libraries at start:" >&2
        echo "$found" >&2
        status=1
    fi
done
exit "$status"
