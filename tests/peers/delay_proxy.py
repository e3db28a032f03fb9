#!/usr/bin/python3
"""A TCP proxy in front of a broker on loopback that holds back each connection's
CONNACK for a while: a broker that answers a connect slowly.

    /usr/bin/python3 delay_proxy.py --broker-port N [--port P] [--connack-delay-ms MS]

Listens on 127.0.0.1:P (0 or absent: a free port) and relays every byte both ways
to 127.0.0.1:N. The first packet the broker sends on a connection (its CONNACK) is
forwarded only after the delay; everything else passes at once, in order. Prints
"PORT <p>" and then "READY". Commands, one JSON object per stdin line, answered
"OK <cmd>" or "ERR <reason>":

    {"cmd":"delay","ms":M}   delay of the connections accepted from now on
    {"cmd":"drop"}           closes every open connection (no DISCONNECT is sent)
    {"cmd":"state"}          STATE {"accepted":..,"open":..,"delayed":..,"delay_ms":..}
"""
import argparse
import json
import signal
import socket
import sys
import threading
import time

_out = threading.Lock()


def say(line):
    with _out:
        sys.stdout.write(line + "\n")
        sys.stdout.flush()


class Proxy:
    def __init__(self, broker_port, delay_ms):
        self.broker_port = broker_port
        self.delay_ms = delay_ms
        self.lock = threading.Lock()
        self.pairs = []  # (client socket, broker socket) still open
        self.accepted = 0
        self.delayed = 0
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)

    def listen(self, port):
        self.listener.bind(("127.0.0.1", port))
        self.listener.listen(64)
        return self.listener.getsockname()[1]

    def accept_loop(self):
        while True:
            try:
                client, _ = self.listener.accept()
            except OSError:
                return
            try:
                broker = socket.create_connection(("127.0.0.1", self.broker_port))
            except OSError:
                client.close()
                continue
            for s in (client, broker):
                s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            with self.lock:
                self.accepted += 1
                self.pairs.append((client, broker))
                delay = self.delay_ms / 1000.0
            threading.Thread(target=self.pump, args=(client, broker, 0.0), daemon=True).start()
            threading.Thread(target=self.pump, args=(broker, client, delay), daemon=True).start()

    def pump(self, src, dst, first_delay):
        first = True
        try:
            while True:
                data = src.recv(65536)
                if not data:
                    break
                if first and first_delay > 0 and data[0] == 0x20:
                    time.sleep(first_delay)
                    with self.lock:
                        self.delayed += 1
                first = False
                dst.sendall(data)
        except OSError:
            pass
        self.close_pair(src)

    def close_pair(self, sock):
        with self.lock:
            found = [p for p in self.pairs if sock in p]
            self.pairs = [p for p in self.pairs if sock not in p]
        for pair in found:
            for s in pair:
                try:
                    s.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass
                s.close()

    def drop_all(self):
        with self.lock:
            socks = [p[0] for p in self.pairs]
        for s in socks:
            self.close_pair(s)

    def command(self, text):
        try:
            cmd = json.loads(text)
            name = cmd.get("cmd") if isinstance(cmd, dict) else None
            if name == "delay":
                with self.lock:
                    self.delay_ms = float(cmd["ms"])
                say("OK delay")
            elif name == "drop":
                self.drop_all()
                say("OK drop")
            elif name == "state":
                with self.lock:
                    state = {"accepted": self.accepted, "open": len(self.pairs),
                             "delayed": self.delayed, "delay_ms": self.delay_ms}
                say("STATE " + json.dumps(state))
                say("OK state")
            else:
                say("ERR unknown command")
        except Exception as e:  # a bad line must not end the proxy
            say("ERR %s" % e)


def main():
    p = argparse.ArgumentParser(description="delays the broker's CONNACK")
    p.add_argument("--broker-port", type=int, required=True)
    p.add_argument("--port", type=int, default=0)
    p.add_argument("--connack-delay-ms", type=float, default=0)
    args = p.parse_args()

    proxy = Proxy(args.broker_port, args.connack_delay_ms)
    port = proxy.listen(args.port)
    stop = threading.Event()
    signal.signal(signal.SIGTERM, lambda *a: stop.set())
    signal.signal(signal.SIGINT, lambda *a: stop.set())
    threading.Thread(target=proxy.accept_loop, daemon=True).start()

    def stdin_loop():
        for line in sys.stdin:
            if line.strip():
                proxy.command(line.strip())
        stop.set()  # the test went away

    threading.Thread(target=stdin_loop, daemon=True).start()
    say("PORT %d" % port)
    say("READY")
    while not stop.wait(0.2):
        pass
    proxy.listener.close()
    proxy.drop_all()
    return 0


if __name__ == "__main__":
    sys.exit(main())
