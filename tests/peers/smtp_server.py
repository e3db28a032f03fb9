"""Stand-in SMTP server for the mail tests (aiosmtpd; run with /usr/bin/python3).

    smtp_server.py --dir DIR [--tls implicit|starttls|none] [--user U --password P]
                   [--refuse ADDR ...] [--smtputf8] [--refuse-data REPLY]

Makes a self-signed certificate for localhost and 127.0.0.1 in DIR (cert.pem, key.pem;
openssl, at start), listens on a free loopback port and prints "PORT <n>", "CERT <path>"
and then "READY". With --user every message needs AUTH (PLAIN or LOGIN) with that name and
password, also over clear text, so a test can see a password that should never go there.
RCPT of an address given with --refuse gets 550. With --smtputf8 the server offers SMTPUTF8
and takes UTF-8 addresses; without it a command with non-ASCII bytes gets 500. With
--refuse-data every message is answered with REPLY after its DATA (e.g. "554 5.7.1 No"), and
"REFUSED" is printed instead of "MAIL".

Each accepted message is parsed with Python's email package and written to
DIR/mail-<n>.json (envelope, decoded headers, the MIME tree, every leaf part's bytes in
Base64); then "MAIL <path>" is printed. Other lines: "CONNECT tls=<0|1>" per SMTP session,
"AUTH <user> <ok|fail> tls=<0|1>" per attempt. The command {"cmd":"state"} on stdin prints
"STATE <json>" (sessions, auth attempts, messages) then "OK state". Ends on SIGTERM or when
stdin closes.
"""
import argparse
import base64
import email
import email.policy
import json
import os
import signal
import socket
import ssl
import subprocess
import sys
import threading

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword

lock = threading.Lock()
state = {"sessions": 0, "tls_sessions": 0, "auth": [], "messages": 0}


def say(line):
    with lock:
        sys.stdout.write(line + "\n")
        sys.stdout.flush()


def make_cert(folder):
    cert = os.path.join(folder, "cert.pem")
    key = os.path.join(folder, "key.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                    "-subj", "/CN=localhost", "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1",
                    "-keyout", key, "-out", cert], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.chmod(key, 0o600)
    return cert, key


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def tree(part):
    if part.is_multipart():
        return part.get_content_type() + "[" + ",".join(tree(p) for p in part.iter_parts()) + "]"
    return part.get_content_type()


def describe(raw):
    msg = email.message_from_bytes(raw, policy=email.policy.default)
    parts = []
    for p in msg.walk():
        if p.is_multipart():
            continue
        payload = p.get_payload(decode=True) or b""
        parts.append({
            "type": p.get_content_type(),
            "charset": p.get_content_charset(),
            "encoding": p.get("Content-Transfer-Encoding", ""),
            "disposition": p.get_content_disposition(),
            "filename": p.get_filename(),
            "cid": p.get("Content-ID"),
            "text": p.get_content() if p.get_content_maintype() == "text" else None,
            "data_b64": base64.b64encode(payload).decode("ascii"),
        })
    raw_headers = raw.split(b"\r\n\r\n", 1)[0].decode("ascii", "replace")
    return {
        "subject": str(msg.get("Subject", "")),
        "from": str(msg.get("From", "")),
        "to": str(msg.get("To", "")),
        "message_id": str(msg.get("Message-ID", "")),
        "x_priority": str(msg.get("X-Priority", "")),
        "tree": tree(msg),
        "parts": parts,
        "raw_headers": raw_headers,
        "eight_bit": any(b > 127 for b in raw),
        "bare_lf": raw.replace(b"\r\n", b"").find(b"\n") >= 0,
    }


class Handler:
    def __init__(self, folder, refuse, refuse_data):
        self.folder = folder
        self.refuse = {a.lower() for a in refuse}
        self.refuse_data = refuse_data

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.lower() in self.refuse:
            return "550 5.1.1 Mailbox unavailable"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        if self.refuse_data:
            say("REFUSED")
            return self.refuse_data
        with lock:
            state["messages"] += 1
            n = state["messages"]
        info = describe(envelope.original_content or envelope.content)
        info["mail_from"] = envelope.mail_from
        info["rcpt_tos"] = envelope.rcpt_tos
        info["auth_user"] = session.auth_data if isinstance(session.auth_data, str) else None
        path = os.path.join(self.folder, "mail-%d.json" % n)
        with open(path + ".tmp", "w", encoding="utf-8") as f:
            json.dump(info, f, ensure_ascii=False)
        os.replace(path + ".tmp", path)
        say("MAIL " + path)
        return "250 Message accepted for delivery"


class CountingSMTP(SMTP):
    def connection_made(self, transport):
        super().connection_made(transport)
        tls = transport.get_extra_info("sslcontext") is not None
        with lock:
            state["sessions"] += 1
            state["tls_sessions"] += 1 if tls else 0
        say("CONNECT tls=%d" % tls)


class CountingController(Controller):
    def factory(self):
        return CountingSMTP(self.handler, **self.SMTP_kwargs)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--dir", required=True)
    ap.add_argument("--tls", choices=["implicit", "starttls", "none"], default="implicit")
    ap.add_argument("--user")
    ap.add_argument("--password")
    ap.add_argument("--refuse", nargs="*", default=[])
    ap.add_argument("--smtputf8", action="store_true")
    ap.add_argument("--refuse-data")
    args = ap.parse_args()

    cert, key = make_cert(args.dir)
    ctx = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    ctx.load_cert_chain(cert, key)

    def authenticator(server, session, envelope, mechanism, auth_data):
        ok = (isinstance(auth_data, LoginPassword) and auth_data.login.decode() == args.user
              and auth_data.password.decode() == args.password)
        tls = session.ssl is not None or server.transport.get_extra_info("sslcontext") is not None
        with lock:
            state["auth"].append({"user": auth_data.login.decode() if isinstance(auth_data, LoginPassword) else "",
                                  "ok": ok, "tls": tls})
        say("AUTH %s %s tls=%d" % (auth_data.login.decode(), "ok" if ok else "fail", tls))
        return AuthResult(success=ok, handled=False, auth_data=auth_data.login.decode() if ok else None)

    kwargs = {"hostname": "127.0.0.1", "ready_timeout": 10}
    smtp_kwargs = {"auth_require_tls": False, "enable_SMTPUTF8": args.smtputf8}
    if args.user:
        smtp_kwargs.update(authenticator=authenticator, auth_required=True)
    if args.tls == "implicit":
        kwargs["ssl_context"] = ctx
    elif args.tls == "starttls":
        smtp_kwargs.update(tls_context=ctx, require_starttls=True)

    controller = None
    for _ in range(20):
        port = free_port()
        try:
            controller = CountingController(Handler(args.dir, args.refuse, args.refuse_data), port=port, **kwargs,
                                            **smtp_kwargs)
            controller.start()
            break
        except OSError:
            controller = None
    if controller is None:
        say("ERR no free port")
        return 1
    with lock:  # the controller's own readiness probe is not a client
        state.update(sessions=0, tls_sessions=0)
    say("PORT %d" % controller.port)
    say("CERT " + cert)
    say("READY")

    done = threading.Event()
    signal.signal(signal.SIGTERM, lambda *a: done.set())

    def read_stdin():
        for line in sys.stdin:
            try:
                cmd = json.loads(line).get("cmd")
            except ValueError:
                say("ERR bad command")
                continue
            if cmd == "state":
                with lock:
                    text = json.dumps(state)
                say("STATE " + text)
                say("OK state")
            else:
                say("ERR unknown command")
        done.set()

    threading.Thread(target=read_stdin, daemon=True).start()
    done.wait()
    controller.stop()
    return 0


if __name__ == "__main__":
    sys.exit(main())
