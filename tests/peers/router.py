#!/usr/bin/python3
"""Stand-in message router for tests.

    /usr/bin/python3 router.py --host 127.0.0.1 --port N [--user U --password P]
                               [--client-id ROUTER] [--relay]
                               [--control-topic /TEST/ROUTER/CTRL] [--state-topic /TEST/ROUTER/STATE]
                               [--no-stdin]

Prints "READY" on stdout once its subscriptions are acknowledged; SIGTERM or
SIGINT ends it with a DISCONNECT and exit status 0 (1 when the broker was lost).

Traffic. Clients publish on "/MSG/<own session>/<destination>" and read
"/MSG/+/<own session>" and "/CREDENCIAL". The router reads "/MSG/+/ROUTER" and
keeps the clients announced by "add" (keyed by the topic's session), drops them
on "del" (their last will), tells every other client with "add"/"del" whose
IDOrigem is the client concerned (and tells a newcomer of every client already
there with one "add" each), and answers "pesq" (instance name or session
identifier) and "pesq.lista" (Grupo, and SubGrupo unless empty) with
"pesq.result": a dataset transport text with one row per client, its
description text in the first column. A client announcing itself with
NomeDeInstanciaUnica true drops every other client of its instance name: "del"
with Parametro1 "permanente" and the dropped client's description goes to every
client left, to the dropped one and to the newcomer. Everything the router
sends goes out on "/MSG/ROUTER/<session>", "credencial" to everyone on
"/CREDENCIAL".

Relaying. With a plain broker a client reads what another publishes for it
straight from the broker, so the router relays only what is published to a
router identifier (see set_router_id) to the message's IDDestino. With
--relay the router reads "/MSG/#" and republishes every message between
clients, bytes unchanged, on "/MSG/ROUTER/<destination>"; the broker must
then stop clients from reading each other directly (broker.py --relay writes
such an ACL). Only then can "drop_pings" make a self-ping go unanswered.

Control. One JSON object per message on the control topic, or per line on
stdin; each is answered with "OK <cmd>" (or "ERR <reason>") on stdout:
  {"cmd": "credencial"}                        "credencial" to every client
  {"cmd": "credencial", "session": S}          ... to one session
  {"cmd": "drop_pings", "on": true|false}      stop/resume relaying "ping"
  {"cmd": "answer_pesq", "on": true|false}     stop/resume answering searches
  {"cmd": "set_router_id", "session": S, "router_id": R}
        hand out S's route with RouterID R ("" to clear) and relay what is
        published to "/MSG/<any>/R" to its IDDestino
  {"cmd": "publish", "topic": T, "payload": TEXT}   (or "payload_b64")
        publish raw bytes, e.g. a malformed body for a client
  {"cmd": "state"}
        the client table and switches as JSON, on the state topic and as a
        "STATE <json>" line on stdout
"""
import sys

sys.dont_write_bytecode = True  # keep the source folder clean

import base64
import collections
import json

import peerbase
from peerbase import log, say
from zeqproto import (ROUTER, SYS_ROUTER, Descricao, ProtMsg, routes_to_transport,
                      whole_text_control)


class Router(peerbase.Peer):
    def __init__(self, args):
        subs = ["/MSG/#"] if args.relay else ["/MSG/+/ROUTER"]
        super().__init__("router", args, args.client_id, subs, args.control_topic or None)
        self.relay_all = args.relay
        self.state_topic = args.state_topic
        self.clients = collections.OrderedDict()  # session -> Descricao, in order of arrival
        self.router_ids = {}  # session -> router identifier handed out in its route
        self.drop_pings = False
        self.answer_pesq = True
        self.counts = collections.Counter()

    # ---------------------------------------------------------------- sending
    def send(self, session, msg, topic=None):
        if not msg.Controle:
            msg.Controle = whole_text_control(msg.Mensagem)
        self.publish(topic or "/MSG/%s/%s" % (ROUTER, session), msg.to_text().encode("utf-8"))

    def route_of(self, session):
        desc = self.clients[session].copy()
        if session in self.router_ids:
            desc.RouterID = self.router_ids[session]
        return desc

    def announce(self, action, subject, desc, recipients, param1=""):
        for s in recipients:
            self.send(s, ProtMsg(IDOrigem=subject, IDDestino=s, Tipo=SYS_ROUTER, Acao=action,
                                 Parametro1=param1, Mensagem=desc.to_text()))

    # ---------------------------------------------------------------- receiving
    def on_mqtt_message(self, topic, payload):
        parts = topic.split("/")
        if len(parts) != 4 or parts[0] != "" or parts[1] != "MSG":
            return
        src, dst = parts[2], parts[3]
        if src == ROUTER:
            return  # our own publications, seen with --relay
        if dst == ROUTER:
            self.handle_router_message(src, payload)
        else:
            self.relay(src, dst, payload)

    def handle_router_message(self, src, payload):
        try:
            msg = ProtMsg.from_text(payload.decode("utf-8"))
        except UnicodeDecodeError:
            log(self.name, "not UTF-8 from %s, ignored" % src)
            return
        if msg.Tipo != SYS_ROUTER:
            log(self.name, "type %r from %s, ignored" % (msg.Tipo, src))
            return
        self.counts[msg.Acao] += 1
        handler = {"add": self.on_add, "del": self.on_del, "pesq": self.on_pesq,
                   "pesq.lista": self.on_pesq_lista}.get(msg.Acao)
        if handler is None:
            log(self.name, "action %r from %s, ignored" % (msg.Acao, src))
            return
        handler(src, msg)

    def on_add(self, src, msg):
        desc = Descricao.from_text(msg.Mensagem)
        if desc.ID != src:
            log(self.name, "add from %s describes session %r" % (src, desc.ID))
        log(self.name, "add %s (%s)" % (src, desc.NomeInstancia))
        if desc.NomeDeInstanciaUnica:
            for other in [s for s, d in self.clients.items()
                          if s != src and d.NomeInstancia == desc.NomeInstancia]:
                dropped = self.route_of(other)
                del self.clients[other]
                self.router_ids.pop(other, None)
                recipients = list(self.clients) + [other] + ([src] if src not in self.clients else [])
                log(self.name, "instance %r taken by %s: dropping %s" % (desc.NomeInstancia, src, other))
                self.announce("del", other, dropped, recipients, "permanente")
        newcomer = src not in self.clients
        self.clients[src] = desc
        self.announce("add", src, self.route_of(src), [s for s in self.clients if s != src])
        if newcomer:
            # A newcomer hears of everyone already there, as they heard of it.
            for other in [s for s in self.clients if s != src]:
                self.announce("add", other, self.route_of(other), [src])

    def on_del(self, src, msg):
        if src not in self.clients:
            return
        log(self.name, "del %s" % src)
        gone = self.route_of(src)
        del self.clients[src]
        self.router_ids.pop(src, None)
        self.announce("del", src, gone, list(self.clients))

    def reply_routes(self, src, request, sessions):
        if not self.answer_pesq:
            log(self.name, "%s from %s not answered" % (request.Acao, src))
            return
        routes = [self.route_of(s) for s in sessions]
        log(self.name, "%s from %s: %d route(s)" % (request.Acao, src, len(routes)))
        self.send(src, ProtMsg(ID=request.ID, IDOrigem=ROUTER, IDDestino=src, Tipo=SYS_ROUTER,
                               Acao="pesq.result", Mensagem=routes_to_transport(routes)))

    def on_pesq(self, src, msg):
        # By instance name, or by session: a client that must answer a session it
        # has no route for (a ping, its own self-ping) looks that session up.
        name = Descricao.from_text(msg.Mensagem).NomeInstancia
        self.reply_routes(src, msg, [s for s, d in self.clients.items()
                                     if d.NomeInstancia == name or d.ID == name or s == name])

    def on_pesq_lista(self, src, msg):
        q = Descricao.from_text(msg.Mensagem)
        self.reply_routes(src, msg, [s for s, d in self.clients.items()
                                     if d.Grupo == q.Grupo and (not q.SubGrupo or d.SubGrupo == q.SubGrupo)])

    def relay(self, src, dst, payload):
        msg = ProtMsg.from_text(payload.decode("utf-8", "replace"))
        target = dst
        if dst in self.router_ids.values():
            target = msg.IDDestino
            if not target or "/" in target or "+" in target or "#" in target:
                log(self.name, "message from %s to router %s without a usable IDDestino" % (src, dst))
                return
        if self.drop_pings and msg.Tipo == SYS_ROUTER and msg.Acao == "ping":
            self.counts["pings_dropped"] += 1
            log(self.name, "ping %s from %s dropped" % (msg.ID, src))
            return
        self.counts["relayed"] += 1
        self.publish("/MSG/%s/%s" % (ROUTER, target), payload)

    # ---------------------------------------------------------------- control
    def state(self):
        return {
            "clients": [{"session": s, "router_id": self.router_ids.get(s, ""),
                         "description": d.to_dict(), "text": d.to_text()}
                        for s, d in self.clients.items()],
            "drop_pings": self.drop_pings,
            "answer_pesq": self.answer_pesq,
            "relay": self.relay_all,
            "counts": dict(self.counts),
        }

    def on_command(self, cmd):
        name = cmd["cmd"]
        if name == "credencial":
            session = cmd.get("session")
            msg = ProtMsg(IDOrigem=ROUTER, IDDestino=session or "", Tipo=SYS_ROUTER, Acao="credencial")
            self.send(session, msg, None if session else "/CREDENCIAL")
            return session or "all"
        if name in ("drop_pings", "answer_pesq"):
            setattr(self, name, bool(cmd.get("on", True)))
            return str(getattr(self, name)).lower()
        if name == "set_router_id":
            session, rid = str(cmd["session"]), str(cmd.get("router_id", ""))
            if any(c in rid for c in "/+#") or rid in (ROUTER,):
                raise ValueError("unusable router id %r" % rid)
            if not rid:
                self.router_ids.pop(session, None)
                return session
            if not self.relay_all and rid not in self.router_ids.values():
                self.subscribe("/MSG/+/%s" % rid)
            self.router_ids[session] = rid
            return "%s %s" % (session, rid)
        if name == "publish":
            data = (base64.b64decode(cmd["payload_b64"]) if "payload_b64" in cmd
                    else str(cmd.get("payload", "")).encode("utf-8"))
            self.publish(str(cmd["topic"]), data)
            return str(cmd["topic"])
        if name == "state":
            text = json.dumps(self.state(), ensure_ascii=False, separators=(",", ":"))
            if self.state_topic:
                self.publish(self.state_topic, text.encode("utf-8"))
            say("STATE " + text)
            return ""
        raise ValueError("unknown command %r" % name)


def main():
    p = peerbase.base_arguments("Stand-in message router for tests")
    p.add_argument("--client-id", default=ROUTER)
    p.add_argument("--relay", action="store_true",
                   help="relay all client traffic (needs a broker ACL that forbids direct reads)")
    p.add_argument("--control-topic", default="/TEST/ROUTER/CTRL", help='"" for stdin only')
    p.add_argument("--state-topic", default="/TEST/ROUTER/STATE")
    return Router(p.parse_args()).run()


if __name__ == "__main__":
    sys.exit(main())
