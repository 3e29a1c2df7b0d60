#!/usr/bin/env python3
"""Starts a program and prints the milliseconds from its spawn to the first line of its
output (standard output or error) that holds MARK; then ends the program and its children.

    firstline.py MARK TIMEOUT_SECONDS COMMAND [ARGS...]

Exit status 1 when the line did not come within the time-out or the program ended first."""
import os
import selectors
import signal
import subprocess
import sys
import time


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    mark = sys.argv[1].encode()
    timeout = float(sys.argv[2])
    start = time.monotonic()
    child = subprocess.Popen(sys.argv[3:], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, start_new_session=True)
    found = None
    selector = selectors.DefaultSelector()
    pending = {}
    for stream in (child.stdout, child.stderr):
        os.set_blocking(stream.fileno(), False)
        selector.register(stream, selectors.EVENT_READ)
        pending[stream] = b''
    deadline = start + timeout
    while found is None and pending and time.monotonic() < deadline:
        for key, _ in selector.select(max(0.0, deadline - time.monotonic())):
            stream = key.fileobj
            chunk = os.read(stream.fileno(), 65536)
            now = time.monotonic()
            if not chunk:
                selector.unregister(stream)
                del pending[stream]
                continue
            pending[stream] += chunk
            *lines, pending[stream] = pending[stream].split(b'\n')
            if found is None and any(mark in line for line in lines):
                found = now
    # Chromium leaves helper processes: end the whole group.
    try:
        os.killpg(child.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
    child.wait()
    if found is None:
        sys.exit(1)
    print(f'{(found - start) * 1000:.1f}')


if __name__ == '__main__':
    main()
