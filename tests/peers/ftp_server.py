#!/usr/bin/python3
"""A stand-in FTP server (pyftpdlib) on loopback with one user and its home folder.

    /usr/bin/python3 ftp_server.py --root DIR --user U --password P [--port N] [--fail-stor N]
                                   [--rename-keeps] [--throttle BPS] [--tls-cert PEM --tls-key PEM]

Listens on 127.0.0.1:N (0 or absent: a free port), the user's home is DIR with every
permission, passive and active transfers both allowed. Prints "PORT <p>" and then
"READY"; each successful login prints "LOGIN <user>". With --fail-stor N the first N
uploads are refused with 451. With --rename-keeps a rename onto an existing file is
refused with 550, as some servers do. With --throttle BPS every data connection moves at most
BPS bytes a second each way, so a transfer takes as long as a test needs. With --tls-cert the server speaks explicit TLS (AUTH TLS)
and requires it on the control and data connections (its TLS data connections do not work
with libcurl's order of handshake and transfer command: use it for logins). Logs go to stderr; SIGTERM ends it with status 0.
"""
import argparse
import logging
import os
import signal
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, ThrottledDTPHandler, TLS_FTPHandler
from pyftpdlib.servers import FTPServer


def say(line):
    sys.stdout.write(line + "\n")
    sys.stdout.flush()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--root", required=True)
    ap.add_argument("--user", required=True)
    ap.add_argument("--password", required=True)
    ap.add_argument("--port", type=int, default=0)
    ap.add_argument("--fail-stor", type=int, default=0)
    ap.add_argument("--rename-keeps", action="store_true")
    ap.add_argument("--throttle", type=int, default=0)
    ap.add_argument("--tls-cert")
    ap.add_argument("--tls-key")
    a = ap.parse_args()

    logging.basicConfig(stream=sys.stderr, level=logging.WARNING)
    auth = DummyAuthorizer()
    auth.add_user(a.user, a.password, a.root, perm="elradfmwMT")
    falhas = {"stor": a.fail_stor}

    base = TLS_FTPHandler if a.tls_cert else FTPHandler

    class Handler(base):
        authorizer = auth
        permit_foreign_addresses = False
        auth_failed_timeout = 0  # a refused login is answered at once

        def on_login(self, username):
            say("LOGIN " + username)

        def ftp_STOR(self, file, mode="w"):
            if falhas["stor"] > 0:
                falhas["stor"] -= 1
                self.respond("451 Upload refused for the test.")
                return
            return base.ftp_STOR(self, file, mode)

        def ftp_RNTO(self, path):
            if a.rename_keeps and self._rnfr and os.path.exists(path):
                self._rnfr = None
                self.respond("550 File exists.")
                return
            return base.ftp_RNTO(self, path)

    if a.throttle > 0:
        class Lento(ThrottledDTPHandler):
            read_limit = a.throttle
            write_limit = a.throttle

        Handler.dtp_handler = Lento

    if a.tls_cert:
        Handler.certfile = a.tls_cert
        Handler.keyfile = a.tls_key
        Handler.tls_control_required = True
        Handler.tls_data_required = True

    server = FTPServer(("127.0.0.1", a.port), Handler)
    signal.signal(signal.SIGTERM, lambda *_: server.close_all() or sys.exit(0))
    say("PORT %d" % server.address[1])
    say("READY")
    try:
        server.serve_forever(handle_exit=False)
    except SystemExit:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
