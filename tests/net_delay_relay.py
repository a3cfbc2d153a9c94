#!/usr/bin/env python3
"""A TCP relay that holds every chunk for a delay with jitter before passing it on, both ways.

    net_delay_relay.py LISTEN_PORT TARGET_PORT DELAY_MS JITTER_MS

Listens on 127.0.0.1:LISTEN_PORT and prints "ready" once it does; each client gets a connection
of its own to 127.0.0.1:TARGET_PORT. Chunks keep their order; an end is passed on after the
chunks before it. Runs until killed.
"""
import random
import selectors
import socket
import sys
import threading
import time


def pump(src, dst, delay, jitter):
    queue = []  # (release time, bytes or None for the end)
    cond = threading.Condition()

    def sender():
        while True:
            with cond:
                while not queue:
                    cond.wait()
                release, data = queue[0]
            wait = release - time.monotonic()
            if wait > 0:
                time.sleep(wait)
            with cond:
                queue.pop(0)
            try:
                if data is None:
                    dst.shutdown(socket.SHUT_WR)
                    return
                dst.sendall(data)
            except OSError:
                return

    threading.Thread(target=sender, daemon=True).start()
    last = 0.0
    while True:
        try:
            data = src.recv(65536)
        except OSError:
            data = b""
        # Never before an earlier chunk, so the stream keeps its order.
        last = max(last, time.monotonic() + (delay + random.uniform(-jitter, jitter)) / 1000.0)
        with cond:
            queue.append((last, data or None))
            cond.notify()
        if not data:
            return


def serve(client, target, delay, jitter):
    # The connection request travels as slowly as the data, so that it cannot overtake the end
    # of the client's previous connection.
    time.sleep(delay / 1000.0)
    try:
        upstream = socket.create_connection(("127.0.0.1", target))
    except OSError:
        client.close()
        return
    for s in (client, upstream):
        s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    threading.Thread(target=pump, args=(client, upstream, delay, jitter), daemon=True).start()
    threading.Thread(target=pump, args=(upstream, client, delay, jitter), daemon=True).start()


def main():
    listen_port, target, delay, jitter = (int(a) for a in sys.argv[1:5])
    server = socket.socket()
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", listen_port))
    server.listen(8)
    print("ready", flush=True)
    while True:
        client, _ = server.accept()
        threading.Thread(target=serve, args=(client, target, delay, jitter), daemon=True).start()


if __name__ == "__main__":
    main()
