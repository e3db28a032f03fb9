#!/usr/bin/python3
"""Checks the peers against a private Mosquitto: protocol texts offline, then the
router and connect server with small clients that behave like ours.
Exit status 0 when everything passed. Run with /usr/bin/python3."""
import sys

sys.dont_write_bytecode = True  # keep the source folder clean

import base64
import datetime
import json
import os
import queue
import shutil
import signal
import subprocess
import tempfile
import threading
import time

import paho.mqtt.client as mqtt

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import broker as brokermod  # noqa: E402
import zeqproto as zp  # noqa: E402

PY = "/usr/bin/python3"
WAIT = 10.0   # bound for what must arrive
QUIET = 1.5   # how long to watch for what must not


class Failure(Exception):
    pass


def check(cond, what):
    if not cond:
        raise Failure(what)


# ---------------------------------------------------------------- processes

class PeerProcess:
    def __init__(self, script, args, logdir, name):
        self.name = name
        self.err_path = os.path.join(logdir, name + ".err")
        self.err = open(self.err_path, "w")
        self.proc = subprocess.Popen([PY, os.path.join(HERE, script)] + args, stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=self.err, text=True, bufsize=1)
        self.lines = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.proc.stdout:
            self.lines.put(line.rstrip("\n"))
        self.lines.put(None)

    def wait_line(self, prefix, timeout=WAIT):
        deadline = time.monotonic() + timeout
        while True:
            left = deadline - time.monotonic()
            try:
                line = self.lines.get(timeout=max(left, 0.01))
            except queue.Empty:
                line = ""
            if line is None:
                raise Failure("%s ended while waiting for %r" % (self.name, prefix))
            if line.startswith(prefix):
                return line
            if left <= 0:
                raise Failure("%s: no %r line within %.0f s" % (self.name, prefix, timeout))

    def command(self, cmd, expect="OK"):
        self.proc.stdin.write(json.dumps(cmd) + "\n")
        self.proc.stdin.flush()
        return self.wait_line(expect)

    def state(self):
        self.proc.stdin.write('{"cmd": "state"}\n')
        self.proc.stdin.flush()
        return json.loads(self.wait_line("STATE ")[6:])

    def stop(self, sig=signal.SIGTERM, timeout=5.0):
        if self.proc.poll() is None:
            self.proc.send_signal(sig)
            try:
                self.proc.wait(timeout)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
                return None
        return self.proc.returncode

    def close(self):
        self.stop(signal.SIGKILL)
        for f in (self.proc.stdin, self.err):
            try:
                f.close()
            except OSError:
                pass

    def stderr_text(self):
        self.err.flush()
        with open(self.err_path) as f:
            return f.read()


# ---------------------------------------------------------------- a client like ours

class FakeClient:
    """Announces itself, answers pings and "credencial" like the messaging client."""

    def __init__(self, port, instance, grupo="TESTG", subgrupo="SUB", unique=True, user=None, password=None):
        self.session = zp.new_id()
        self.desc = zp.Descricao(Grupo=grupo, SubGrupo=subgrupo, Nome="fake", NomeInstancia=instance,
                                 ID=self.session, Disponibilidade=50, NomeDeInstanciaUnica=unique)
        self.got = []
        self.raw = []
        self.cond = threading.Condition()
        self.c = mqtt.Client(client_id=self.session, clean_session=True)
        if user:
            self.c.username_pw_set(user, password)
        self.c.will_set("/MSG/%s/ROUTER" % self.session, zp.del_router_message(self.session, self.desc.to_text()))
        self.c.on_message = self._on_message
        subscribed = threading.Event()
        self.c.on_subscribe = lambda *a: subscribed.set()
        self.c.connect("127.0.0.1", port, 30)
        self.c.loop_start()
        self.c.subscribe([("/MSG/+/%s" % self.session, 0), ("/CREDENCIAL", 0)])
        check(subscribed.wait(WAIT), "%s: no SUBACK" % instance)
        self.announce()

    def announce(self):
        self.send("ROUTER", zp.ProtMsg(Tipo=zp.SYS_ROUTER, Acao="add", Mensagem=self.desc.to_text()))

    def send(self, dest, msg, topic_dest=None):
        if not msg.IDOrigem:
            msg.IDOrigem = self.session
        msg.IDDestino = msg.IDDestino or dest
        msg.Controle = msg.Controle or zp.whole_text_control(msg.Mensagem)
        self.c.publish("/MSG/%s/%s" % (self.session, topic_dest or dest), msg.to_text().encode())
        return msg

    def pesq(self, name):
        return self.send("ROUTER", zp.ProtMsg(Tipo=zp.SYS_ROUTER, Acao="pesq",
                                              Mensagem=zp.Descricao(NomeInstancia=name).to_text()))

    def _on_message(self, client, userdata, m):
        with self.cond:
            self.raw.append((m.topic, m.payload))
        msg = zp.ProtMsg.from_text(m.payload.decode("utf-8", "replace"))
        if msg.Tipo == zp.SYS_ROUTER and msg.Acao == "ping":
            r = msg.copy()
            r.IDDestino, r.IDOrigem, r.Acao, r.Mensagem, r.Controle = msg.IDOrigem, self.session, "ping.result", \
                self.desc.to_text(), ""
            self.send(r.IDDestino, r)
        elif msg.Tipo == zp.SYS_ROUTER and msg.Acao == "credencial":
            self.announce()
        with self.cond:
            self.got.append((m.topic, msg))
            self.cond.notify_all()

    def wait_for(self, pred, what, timeout=WAIT):
        deadline = time.monotonic() + timeout
        with self.cond:
            while True:
                for topic, msg in self.got:
                    if pred(msg):
                        return msg
                left = deadline - time.monotonic()
                if left <= 0:
                    raise Failure("%s: %s did not arrive" % (self.desc.NomeInstancia, what))
                self.cond.wait(left)

    def expect_none(self, pred, what, seconds=QUIET):
        time.sleep(seconds)
        with self.cond:
            check(not any(pred(m) for _, m in self.got), "%s: unexpected %s" % (self.desc.NomeInstancia, what))

    def count(self, pred):
        with self.cond:
            return sum(1 for _, m in self.got if pred(m))

    def clear(self):
        with self.cond:
            self.got.clear()
            self.raw.clear()

    def close(self):
        self.c.disconnect()
        self.c.loop_stop()


def is_(action, **fields):
    return lambda m: m.Tipo == zp.SYS_ROUTER and m.Acao == action and all(
        getattr(m, k) == v for k, v in fields.items())


# ---------------------------------------------------------------- the checks

def check_protocol_texts():
    m = zp.ProtMsg(IDOrigem="A", IDDestino="B", Tipo="t", Acao="a", Parametro5="p", Mensagem="x|y||z|")
    back = zp.ProtMsg.from_text(m.to_text())
    check(back.to_dict() == m.to_dict(), "message round trip")
    check(m.to_text().split("|")[5] == "0", "field 6 written as 0")
    for sixth, body, want in (("1", "", True), ("0", "b", False), ("True", "", False)):
        t = "1|ID|o|d|c|%s|t|a|||||" % sixth + ("|" + body if body else "|")
        r = zp.ProtMsg.from_text(t)
        check(r.ConfirmacaoEntrega is want and r.Mensagem == body, "field 6 %r" % sixth)
    short = zp.ProtMsg.from_text("1|ID|orig")
    check(short.ID == "ID" and short.IDDestino == "" and short.Mensagem == "", "short message text")

    ident = zp.code_id_from_datetime(datetime.datetime(2025, 1, 1, 12, 0, 0))
    check(ident[:9] == "2KNK4G2MC" and len(ident) == 15 and all(c in zp.ALPHABET for c in ident),
          "identifier of 1 Jan 2025 12:00 is %r" % ident)
    a = zp.code_id_from_datetime(datetime.datetime(2025, 6, 1, 8, 0, 0))
    b = zp.code_id_from_datetime(datetime.datetime(2025, 6, 1, 8, 0, 1))
    check(a < b, "identifiers in time order")

    d = zp.Descricao(Grupo="G", NomeInstancia="I", ID="S", Disponibilidade=-3,
                     DtUltimaMsg=zp.to_tdatetime(datetime.datetime(2025, 3, 4, 5, 6, 7)),
                     TipoComunicacao="ctParaTodos", ConhecerRotaAoReceberMensagem=True)
    t = d.to_text()
    check(t.split("|")[12:] == ["-3", "04/03/2025 05:06:07", "ctParaTodos", "True", "False"], "description %r" % t)
    check(zp.Descricao.from_text(t).to_text() == t, "description round trip")
    midnight = zp.Descricao(DtUltimaMsg=zp.to_tdatetime(datetime.datetime(2025, 3, 4))).to_text()
    check(midnight.split("|")[13] == "04/03/2025", "date without time")
    odd = zp.Descricao.from_text("|".join([""] * 12 + ["x", "garbage", "ctNada", "TRUE", "2"]))
    check(odd.Disponibilidade == 0 and odd.DtUltimaMsg == 0 and odd.TipoComunicacao == "ctApenasPontoAPonto"
          and odd.ConhecerRotaAoReceberMensagem and odd.NomeDeInstanciaUnica, "lenient description reading")

    fields = [{"name": "ID", "type": "Integer", "size": 0, "required": False},
              {"name": "NOME", "type": "String", "size": 40, "required": False},
              {"name": "QUANDO", "type": "DateTime", "size": 0}]
    rows = [[1, "Ana|ção", "2025-01-02T03:04:05.006"], [2, None, None]]
    text = zp.to_transport(fields, rows)
    check(all(len(line) <= 76 for line in text.split("\r\n")), "76-character lines")
    check(zp.from_transport(text) == (fields, rows), "transport round trip")
    check(zp.from_transport(text.replace("\r\n", " \n\t")) == (fields, rows), "blanks in transport ignored")
    for bad in ("not base64!", base64.b64encode(b'{"datasets":[]}').decode(),
                zp.to_transport([{"name": "X", "type": "Nada", "size": 0}], []),
                zp.to_transport(fields, [[1, "a"]]), zp.to_transport(fields, [["1", "a", None]])):
        try:
            zp.from_transport(bad)
        except zp.TransportError:
            continue
        raise Failure("bad transport text accepted: %r" % bad[:40])


def check_open_broker(work):
    broker = brokermod.Broker()
    peers = []

    def peer(script, args, name):
        p = PeerProcess(script, ["--port", str(broker.port)] + args, work, name)
        peers.append(p)
        return p

    clients = []

    def client(*a, **k):
        c = FakeClient(broker.port, *a, **k)
        clients.append(c)
        return c

    try:
        router = peer("router.py", [], "router")
        router.wait_line("READY")
        cs = peer("connect_server.py", ["--instance", "TESTKEY_serverqor"], "connect-server")
        cs.wait_line("READY")
        cs_session = cs.state()["session"]

        t = client("T-inst")
        # route search by instance name
        q = t.pesq("TESTKEY_serverqor")
        r = t.wait_for(is_("pesq.result", ID=q.ID), "pesq.result")
        check(r.IDOrigem == "ROUTER" and r.IDDestino == t.session, "pesq.result addressing")
        routes = zp.routes_from_transport(r.Mensagem)
        check(len(routes) == 1 and routes[0].ID == cs_session and routes[0].Disponibilidade > 0
              and routes[0].NomeInstancia == "TESTKEY_serverqor", "pesq.result rows %r" % routes)
        # and by session identifier (how a client answers a session it has no route for)
        q = t.pesq(t.session)
        r = t.wait_for(is_("pesq.result", ID=q.ID), "pesq.result for a session")
        check([x.ID for x in zp.routes_from_transport(r.Mensagem)] == [t.session], "pesq by session")
        q = t.pesq("NOBODY")
        r = t.wait_for(is_("pesq.result", ID=q.ID), "empty pesq.result")
        check(zp.routes_from_transport(r.Mensagem) == [], "no rows for an unknown name")

        # ping to the connect server, as the watchdog sends it
        stamp = zp.stamp_text()
        p = t.send(cs_session, zp.ProtMsg(Tipo=zp.SYS_ROUTER, Acao="ping", Parametro1=stamp, Controle="SFIM:0"))
        a = t.wait_for(is_("ping.result", ID=p.ID), "ping.result")
        check(a.IDOrigem == cs_session and a.IDDestino == t.session and a.Parametro1 == stamp
              and zp.Descricao.from_text(a.Mensagem).NomeInstancia == "TESTKEY_serverqor", "ping.result %r" % a)
        check(cs.wait_line("PING ").split()[1] == p.ID and cs.wait_line("PONG ").split()[1] == p.ID, "PING/PONG")

        # adds and dels reach the other clients; a last will is a del
        u = client("U-inst")
        t.wait_for(is_("add", IDOrigem=u.session), "add of U")
        cs2 = peer("connect_server.py", ["--instance", "OTHER_serverqor"], "connect-server-2")
        cs2.wait_line("READY")
        cs2_session = cs2.state()["session"]
        t.wait_for(is_("add", IDOrigem=cs2_session), "add of the second connect server")
        cs2.stop(signal.SIGKILL)
        d = t.wait_for(is_("del", IDOrigem=cs2_session), "del after the last will")
        check(d.Parametro1 == "" and zp.Descricao.from_text(d.Mensagem).NomeInstancia == "OTHER_serverqor", "del shape")
        u.wait_for(is_("del", IDOrigem=cs2_session), "del at U")

        # a second client with the same unique instance name drops the first
        v = client("T-inst")
        drop = t.wait_for(is_("del", Parametro1="permanente"), "del permanente at T")
        check(drop.IDOrigem == t.session and zp.Descricao.from_text(drop.Mensagem).ID == t.session, "permanente names T")
        v.wait_for(is_("del", Parametro1="permanente", IDOrigem=t.session), "del permanente at V")
        u.wait_for(is_("del", Parametro1="permanente", IDOrigem=t.session), "del permanente at U")
        sessions = [c["session"] for c in router.state()["clients"]]
        check(t.session not in sessions and v.session in sessions, "router table after the drop")
        t.close()
        clients.remove(t)
        w = client("T-inst", unique=False)   # a non-unique newcomer drops nobody
        u.wait_for(is_("add", IDOrigem=w.session), "add of W")
        v.expect_none(is_("del", Parametro1="permanente", IDOrigem=v.session), "drop of V")

        # search by group
        q = v.send("ROUTER", zp.ProtMsg(Tipo=zp.SYS_ROUTER, Acao="pesq.lista",
                                        Mensagem=zp.Descricao(Grupo="TESTG").to_text()))
        r = v.wait_for(is_("pesq.result", ID=q.ID), "pesq.lista result")
        check(sorted(x.ID for x in zp.routes_from_transport(r.Mensagem)) == sorted([u.session, v.session, w.session]),
              "pesq.lista rows")
        q = v.send("ROUTER", zp.ProtMsg(Tipo=zp.SYS_ROUTER, Acao="pesq.lista",
                                        Mensagem=zp.Descricao(Grupo="ZEQ", SubGrupo="CONNECTSERVER").to_text()))
        r = v.wait_for(is_("pesq.result", ID=q.ID), "pesq.lista result 2")
        check([x.ID for x in zp.routes_from_transport(r.Mensagem)] == [cs_session], "pesq.lista by sub-group")

        # credencial to everyone and to one session; clients announce themselves again
        adds = router.state()["counts"].get("add", 0)
        router.command({"cmd": "credencial"})
        for c in (u, v, w):
            c.wait_for(is_("credencial"), "credencial")
        with u.cond:
            check(any(tp == "/CREDENCIAL" and m.Acao == "credencial" for tp, m in u.got), "credencial topic")
        deadline = time.monotonic() + WAIT
        while router.state()["counts"].get("add", 0) < adds + 4 and time.monotonic() < deadline:
            time.sleep(0.1)
        check(router.state()["counts"].get("add", 0) >= adds + 4, "re-announcements after credencial")
        u.clear()
        v.clear()
        router.command({"cmd": "credencial", "session": u.session})
        cm = u.wait_for(is_("credencial"), "credencial to U")
        check(cm.IDDestino == u.session, "credencial addressing")
        v.expect_none(is_("credencial"), "credencial at V")

        # searches can go unanswered
        router.command({"cmd": "answer_pesq", "on": False})
        q = u.pesq("TESTKEY_serverqor")
        u.expect_none(is_("pesq.result", ID=q.ID), "answer while searches are off")
        router.command({"cmd": "answer_pesq", "on": True})
        q = u.pesq("TESTKEY_serverqor")
        u.wait_for(is_("pesq.result", ID=q.ID), "answer after searches are on again")

        # the connect server can stay silent or answer late
        cs.command({"cmd": "answer", "on": False})
        p = u.send(cs_session, zp.ProtMsg(Tipo=zp.SYS_ROUTER, Acao="ping"))
        u.expect_none(is_("ping.result", ID=p.ID), "ping.result while not answering")
        cs.command({"cmd": "answer_held"})
        u.wait_for(is_("ping.result", ID=p.ID), "the held ping answered when asked")
        cs.command({"cmd": "delay", "seconds": 1.0})
        cs.command({"cmd": "answer", "on": True})
        start = time.monotonic()
        p = u.send(cs_session, zp.ProtMsg(Tipo=zp.SYS_ROUTER, Acao="ping"))
        u.wait_for(is_("ping.result", ID=p.ID), "late ping.result")
        check(time.monotonic() - start >= 0.9, "the delay was kept")
        cs.command({"cmd": "delay", "seconds": 0})

        # a route behind another router identifier
        router.command({"cmd": "set_router_id", "session": cs_session, "router_id": "R2"})
        q = u.pesq("TESTKEY_serverqor")
        r = u.wait_for(is_("pesq.result", ID=q.ID), "pesq.result with a router id")
        check(zp.routes_from_transport(r.Mensagem)[0].RouterID == "R2", "RouterID handed out")
        p = u.send(cs_session, zp.ProtMsg(Tipo=zp.SYS_ROUTER, Acao="ping"), topic_dest="R2")
        u.wait_for(is_("ping.result", ID=p.ID), "ping.result through the router id")

        # bad input does not stop the router; raw publish reaches a client unchanged
        for junk in (b"\xff\xfe\x00garbage", b"no separators", b"1|X|o|ROUTER||0|sys.router|add||||||",
                     b"1|X|o|ROUTER||0|sys.router|nada||||||x", b"1|X|o|ROUTER||0|outro|pesq||||||"):
            u.c.publish("/MSG/%s/ROUTER" % u.session, junk)
        q = u.pesq("TESTKEY_serverqor")
        u.wait_for(is_("pesq.result", ID=q.ID), "pesq.result after junk")
        raw = b"\x80\x81 not text"
        router.command({"cmd": "publish", "topic": "/MSG/ROUTER/%s" % u.session,
                        "payload_b64": base64.b64encode(raw).decode()})
        deadline = time.monotonic() + WAIT
        while not any(p == raw for _, p in u.raw) and time.monotonic() < deadline:
            time.sleep(0.05)
        check(any(p == raw for _, p in u.raw), "raw publish")
        check(router.command({"cmd": "nada"}, "ERR").startswith("ERR"), "unknown command refused")

        # the control topic works as well as stdin
        u.c.publish("/TEST/ROUTER/CTRL", json.dumps({"cmd": "drop_pings", "on": False}))
        router.wait_line("OK drop_pings")

        for c in list(clients):
            c.close()
        clients.clear()
        check(router.stop() == 0, "router exits 0 on SIGTERM")
        check(cs.stop() == 0, "connect server exits 0 on SIGTERM")
    except Exception:
        for p in peers:
            sys.stderr.write("---- %s stderr\n%s" % (p.name, p.stderr_text()))
        raise
    finally:
        for c in clients:
            c.close()
        for p in peers:
            p.close()
        broker.stop()


def check_relay_broker(work):
    broker = brokermod.Broker(relay=True, logins=[("zeq_router", "router-pw"), ("zeq_mensageria", "client-pw")])
    peers, clients = [], []
    try:
        wrong = PeerProcess("router.py", ["--port", str(broker.port), "--relay", "--user", "zeq_router",
                                          "--password", "wrong", "--control-topic", ""], work, "router-wrong")
        peers.append(wrong)
        try:
            wrong.proc.wait(WAIT)
        except subprocess.TimeoutExpired:
            raise Failure("router with a wrong password kept running")
        check(wrong.proc.returncode != 0, "router with a wrong password exits non-zero")

        router = PeerProcess("router.py", ["--port", str(broker.port), "--relay", "--user", "zeq_router",
                                           "--password", "router-pw"], work, "router-relay")
        peers.append(router)
        router.wait_line("READY")
        cs = PeerProcess("connect_server.py", ["--port", str(broker.port), "--instance", "K_serverqor"],
                         work, "connect-server-relay")
        peers.append(cs)
        cs.wait_line("READY")
        cs_session = cs.state()["session"]
        w = FakeClient(broker.port, "W-inst", user="zeq_mensageria", password="client-pw")
        clients.append(w)
        x = FakeClient(broker.port, "X-inst")
        clients.append(x)

        # self-ping: relayed back, answered, the answer relayed back too
        p = w.send(w.session, zp.ProtMsg(Tipo=zp.SYS_ROUTER, Acao="ping"))
        w.wait_for(is_("ping.result", ID=p.ID), "self-ping answer")
        check(all(tp == "/MSG/ROUTER/" + w.session for tp, _ in w.got), "everything comes from the router")
        # one copy only: the broker does not hand client traffic over directly
        m = x.send(w.session, zp.ProtMsg(Tipo="teste", Acao="um", Controle="SFIM:0"))
        w.wait_for(lambda g: g.ID == m.ID, "relayed message")
        time.sleep(0.5)
        check(w.count(lambda g: g.ID == m.ID) == 1, "exactly one copy")

        router.command({"cmd": "drop_pings", "on": True})
        p = w.send(w.session, zp.ProtMsg(Tipo=zp.SYS_ROUTER, Acao="ping"))
        m = x.send(w.session, zp.ProtMsg(Tipo="teste", Acao="dois"))
        w.wait_for(lambda g: g.ID == m.ID, "other traffic while pings are dropped")
        w.expect_none(lambda g: g.ID == p.ID, "dropped self-ping")
        check(router.state()["counts"].get("pings_dropped", 0) >= 1, "dropped pings counted")
        router.command({"cmd": "drop_pings", "on": False})
        p = w.send(w.session, zp.ProtMsg(Tipo=zp.SYS_ROUTER, Acao="ping"))
        w.wait_for(is_("ping.result", ID=p.ID), "self-ping after pings are relayed again")

        p = w.send(cs_session, zp.ProtMsg(Tipo=zp.SYS_ROUTER, Acao="ping"))
        w.wait_for(is_("ping.result", ID=p.ID, IDOrigem=cs_session), "connect server answer through the relay")

        for c in list(clients):
            c.close()
        clients.clear()
        check(router.stop() == 0 and cs.stop() == 0, "clean exits")
    except Exception:
        for p in peers:
            sys.stderr.write("---- %s stderr\n%s" % (p.name, p.stderr_text()))
        raise
    finally:
        for c in clients:
            c.close()
        for p in peers:
            p.close()
        broker.stop()


def on_term(*_):
    # Once only: a second signal during the clean-up must not cut it short.
    signal.signal(signal.SIGTERM, signal.SIG_IGN)
    signal.signal(signal.SIGINT, signal.SIG_IGN)
    sys.exit(1)


def main():
    signal.signal(signal.SIGTERM, on_term)
    signal.signal(signal.SIGINT, on_term)
    work = tempfile.mkdtemp(prefix="zeq-peers-")
    try:
        for name, fn in (("protocol texts", check_protocol_texts),
                         ("router and connect server", lambda: check_open_broker(work)),
                         ("relaying broker", lambda: check_relay_broker(work))):
            t0 = time.monotonic()
            fn()
            print("ok   %s (%.1f s)" % (name, time.monotonic() - t0), flush=True)
    except Failure as e:
        print("FAIL %s" % e, flush=True)
        return 1
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("selftest passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
