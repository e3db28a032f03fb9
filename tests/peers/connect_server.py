#!/usr/bin/python3
"""Stand-in connect server for tests: a router client that answers pings.

    /usr/bin/python3 connect_server.py --host 127.0.0.1 --port N --instance KEY_serverqor
                     [--user U --password P] [--session ID] [--delay SECONDS] [--no-answer]
                     [--answers N]
                     [--disponibilidade 50] [--not-unique] [--no-confirm]
                     [--control-topic /TEST/CONNECTSERVER/CTRL] [--no-stdin]

Connects with a fresh session identifier as its client id and the router "del"
as its last will, reads "/MSG/+/<session>" and "/CREDENCIAL", and announces
itself to the router with "add" (again after "credencial"). It then asks the
router for its own instance ("pesq") and prints "READY" once the answer lists
it (or after 3 s without an answer, with a warning on stderr; at once with
--no-confirm).

A "ping" (type "sys.router") is answered, after the delay, with the ping
message itself turned round: same ID and parameters, IDOrigem = own session,
IDDestino = the pinger's IDOrigem, action "ping.result", body = own description
text, published on "/MSG/<session>/<pinger>". Stdout gets "PING <ID> <origin>"
for each ping and "PONG <ID>" for each answer. With --answers N it answers the
first N pings and then lets every later one time out, staying connected (as a
hung connect server does); "SILENT" on stdout marks the change. A "del" +
"permanente" naming its own session prints "DROPPED" and ends it.

Pings that arrive while it does not answer are held (the last 100), so that a test can
have their answers go out at a moment of its choosing.

Control (JSON object on the control topic or per stdin line; "OK <cmd>" back):
  {"cmd": "answer", "on": true|false}   answer pings or let them time out
  {"cmd": "answer_held"}                answer the held pings now, oldest first
  {"cmd": "delay", "seconds": 1.5}      wait before answering
  {"cmd": "state"}                      "STATE <json>" line on stdout
SIGTERM or SIGINT ends it with a DISCONNECT (no will), exit status 0.
"""
import sys

sys.dont_write_bytecode = True  # keep the source folder clean

import json
import threading

import peerbase
from peerbase import log, say
from zeqproto import (ROUTER, SYS_ROUTER, Descricao, ProtMsg, del_router_message, new_id,
                      now_tdatetime, routes_from_transport, whole_text_control)


class ConnectServer(peerbase.Peer):
    def __init__(self, args):
        self.session = args.session or new_id()
        super().__init__("connect-server", args, self.session,
                         ["/MSG/+/%s" % self.session, "/CREDENCIAL"], args.control_topic or None)
        self.answering = not args.no_answer
        self.answers_left = args.answers  # None: no limit
        if self.answers_left is not None and self.answers_left <= 0:
            self.answering = False
        self.delay = max(0.0, args.delay)
        self.confirm = not args.no_confirm
        self.pings = 0
        self.answered = 0
        self.held = []
        self.timers = set()
        self.last_publish = 0.0
        self.desc = Descricao(Grupo=args.grupo, SubGrupo=args.subgrupo, Nome=args.nome,
                              NomeInstancia=args.instance, ID=self.session, Versao=args.versao,
                              Disponibilidade=args.disponibilidade,
                              NomeDeInstanciaUnica=not args.not_unique)
        self.client.will_set("/MSG/%s/%s" % (self.session, ROUTER),
                             del_router_message(self.session, self.description_text()), 0, False)

    def description_text(self):
        self.desc.DtUltimaMsg = self.last_publish
        return self.desc.to_text()

    def send(self, destination, msg):
        msg.Controle = whole_text_control(msg.Mensagem)
        self.publish("/MSG/%s/%s" % (self.session, destination), msg.to_text().encode("utf-8"))
        self.last_publish = now_tdatetime()

    def announce(self):
        self.send(ROUTER, ProtMsg(IDOrigem=self.session, IDDestino=ROUTER, Tipo=SYS_ROUTER,
                                  Acao="add", Mensagem=self.description_text()))

    def on_subscribed(self):
        self.announce()
        if not self.confirm:
            self.say_ready()
            return
        self.send(ROUTER, ProtMsg(IDOrigem=self.session, IDDestino=ROUTER, Tipo=SYS_ROUTER, Acao="pesq",
                                  Mensagem=Descricao(NomeInstancia=self.desc.NomeInstancia).to_text()))
        self.later(3.0, self.unconfirmed)

    def unconfirmed(self):
        if not self._ready_said:
            log(self.name, "the router did not list this instance within 3 s")
            self.say_ready()

    def later(self, seconds, fn):
        def run():
            with self.lock:
                self.timers.discard(t)
                fn()
        t = threading.Timer(seconds, run)
        t.daemon = True
        self.timers.add(t)
        t.start()

    def on_mqtt_message(self, topic, payload):
        msg = ProtMsg.from_text(payload.decode("utf-8", "replace"))
        if msg.Tipo != SYS_ROUTER:
            return
        if msg.Acao == "ping":
            self.pings += 1
            say("PING %s %s" % (msg.ID, msg.IDOrigem))
            if self.answering:
                if self.delay:
                    self.later(self.delay, lambda: self.answer(msg))
                else:
                    self.answer(msg)
            else:
                self.held = self.held[-99:] + [msg]
        elif msg.Acao == "credencial":
            self.announce()
        elif msg.Acao == "pesq.result" and not self._ready_said:
            try:
                if any(d.ID == self.session for d in routes_from_transport(msg.Mensagem)):
                    self.say_ready()
            except ValueError as e:
                log(self.name, "unreadable pesq.result: %s" % e)
        elif msg.Acao == "del" and msg.Parametro1 == "permanente":
            if Descricao.from_text(msg.Mensagem).ID == self.session:
                say("DROPPED")
                self.stop()

    def answer(self, ping, held=False):
        if not (self.answering or held) or not ping.IDOrigem:
            return
        reply = ping.copy()
        reply.IDDestino = ping.IDOrigem
        reply.IDOrigem = self.session
        reply.Acao = "ping.result"
        reply.Mensagem = self.description_text()
        self.send(ping.IDOrigem, reply)
        self.answered += 1
        say("PONG %s" % ping.ID)
        if self.answers_left is not None:
            self.answers_left -= 1
            if self.answers_left <= 0:
                self.answering = False
                say("SILENT")

    def on_command(self, cmd):
        name = cmd["cmd"]
        if name == "answer":
            self.answering = bool(cmd.get("on", True))
            return str(self.answering).lower()
        if name == "answer_held":
            held, self.held = self.held, []
            for ping in held:
                self.answer(ping, held=True)
            return str(len(held))
        if name == "delay":
            self.delay = max(0.0, float(cmd.get("seconds", 0)))
            return str(self.delay)
        if name == "state":
            say("STATE " + json.dumps({"session": self.session, "instance": self.desc.NomeInstancia,
                                       "answering": self.answering, "delay": self.delay,
                                       "pings": self.pings, "answered": self.answered},
                                      separators=(",", ":")))
            return ""
        raise ValueError("unknown command %r" % name)

    def shutdown(self):
        with self.lock:
            for t in list(self.timers):
                t.cancel()
            self.timers.clear()


def main():
    p = peerbase.base_arguments("Stand-in connect server for tests")
    p.add_argument("--instance", required=True, help='instance name, e.g. the access key + "_serverqor"')
    p.add_argument("--session", help="session identifier (default: a fresh one)")
    p.add_argument("--grupo", default="ZEQ")
    p.add_argument("--subgrupo", default="CONNECTSERVER")
    p.add_argument("--nome", default="ZEQConnectServer")
    p.add_argument("--versao", default="1.0")
    p.add_argument("--disponibilidade", type=int, default=50)
    p.add_argument("--not-unique", action="store_true", help="NomeDeInstanciaUnica false")
    p.add_argument("--delay", type=float, default=0.0, help="seconds to wait before answering a ping")
    p.add_argument("--no-answer", action="store_true", help="answer no ping unless told to (answer_held)")
    p.add_argument("--answers", type=int, help="answer this many pings, then none (staying connected)")
    p.add_argument("--no-confirm", action="store_true", help="READY without waiting for the router")
    p.add_argument("--control-topic", default="/TEST/CONNECTSERVER/CTRL", help='"" for stdin only')
    return ConnectServer(p.parse_args()).run()


if __name__ == "__main__":
    sys.exit(main())
