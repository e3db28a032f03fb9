"""Router protocol texts, written on their own for the test peers.

Message text, client description text, 15-symbol identifiers, the router "del"
message and the dataset transport text (messaging/DatasetTransport.md).
Run with /usr/bin/python3.
"""
import base64
import binascii
import datetime as _dt
import json
import random
import re
import zlib

SEP = "|"
ROUTER = "ROUTER"
SYS_ROUTER = "sys.router"

# ---------------------------------------------------------------- dates

_EPOCH = _dt.datetime(1899, 12, 30)


def to_tdatetime(moment):
    """Local naive datetime -> days since 1899-12-30 (fraction = time of day)."""
    delta = moment - _EPOCH
    return delta.days + (delta.seconds + delta.microseconds / 1e6) / 86400.0


def from_tdatetime(value):
    days = int(value // 1)
    frac = value - days
    return _EPOCH + _dt.timedelta(days=days, milliseconds=round(frac * 86400000))


def now_tdatetime():
    return to_tdatetime(_dt.datetime.now())


def format_date_time(value):
    """"dd/mm/yyyy", plus " hh:nn:ss" when the time of day is not zero."""
    moment = from_tdatetime(value)
    text = moment.strftime("%d/%m/%Y")
    if value - (value // 1) != 0:
        text += moment.strftime(" %H:%M:%S")
    return text


_DATE_RE = re.compile(r"^\s*(\d{1,2})/(\d{1,2})/(\d{1,4})"
                      r"(?:\s+(\d{1,2}):(\d{1,2})(?::(\d{1,2})(?:\.(\d{1,3}))?)?)?\s*$")


def parse_date_time(text):
    """Inverse of format_date_time; 0 when unreadable."""
    m = _DATE_RE.match(text or "")
    if not m:
        return 0.0
    d, mo, y, h, n, s, z = m.groups()
    try:
        moment = _dt.datetime(int(y), int(mo), int(d), int(h or 0), int(n or 0), int(s or 0),
                              int((z or "0").ljust(3, "0")) * 1000)
    except ValueError:
        return 0.0
    return to_tdatetime(moment)


def stamp_text(moment=None):
    """Time stamp inside messages: "dd/mm/yyyy hh:nn:ss.zzz"."""
    moment = moment or _dt.datetime.now()
    return moment.strftime("%d/%m/%Y %H:%M:%S.") + "%03d" % (moment.microsecond // 1000)

# ---------------------------------------------------------------- identifiers


ALPHABET = "0123456789ABCDEFGHIJKLMNOPQRSTUVXZ"
ID_LENGTH = 15
_rng = random.SystemRandom()


def code_id_from_datetime(moment):
    """15-symbol identifier: base 34 of the time since day 41000, then random symbols."""
    v = int((to_tdatetime(moment) - 41000) * 1000000000)
    v = max(v, 0)  # clocks before April 2012 give the all-zero time part
    text = ""
    while v >= 34:
        text = ALPHABET[v % 34] + text
        v //= 34
    text = ALPHABET[v] + text
    while len(text) < ID_LENGTH:
        text += _rng.choice(ALPHABET)
    return text


def new_id():
    return code_id_from_datetime(_dt.datetime.now())

# ---------------------------------------------------------------- message text


MSG_FIELDS = ("Versao", "ID", "IDOrigem", "IDDestino", "Controle", "ConfirmacaoEntrega",
              "Tipo", "Acao", "Parametro1", "Parametro2", "Parametro3", "Parametro4",
              "Parametro5", "Mensagem")


class ProtMsg:
    """One router message."""

    def __init__(self, **fields):
        self.Versao = "1"
        self.ID = new_id()
        self.IDOrigem = ""
        self.IDDestino = ""
        self.Controle = ""
        self.ConfirmacaoEntrega = False
        self.Tipo = ""
        self.Acao = ""
        self.Parametro1 = ""
        self.Parametro2 = ""
        self.Parametro3 = ""
        self.Parametro4 = ""
        self.Parametro5 = ""
        self.Mensagem = ""
        for key, value in fields.items():
            if key not in MSG_FIELDS:
                raise AttributeError(key)
            setattr(self, key, value)

    def to_text(self):
        values = [getattr(self, f) for f in MSG_FIELDS]
        values[5] = "1" if self.ConfirmacaoEntrega else "0"
        return SEP.join(values)

    @classmethod
    def from_text(cls, text):
        """Thirteen fields up to a "|" each, the rest is Mensagem. With fewer
        separators only the fields that end in one are read."""
        msg = cls()
        parts = text.split(SEP, 13)
        complete = parts if len(parts) == 14 else parts[:-1]
        for name, value in zip(MSG_FIELDS, complete):
            if name == "ConfirmacaoEntrega":
                msg.ConfirmacaoEntrega = value == "1"
            else:
                setattr(msg, name, value)
        return msg

    def copy(self):
        other = ProtMsg()
        for f in MSG_FIELDS:
            setattr(other, f, getattr(self, f))
        return other

    def to_dict(self):
        return {f: getattr(self, f) for f in MSG_FIELDS}

    def __repr__(self):
        return "ProtMsg(%s)" % ", ".join("%s=%r" % (f, getattr(self, f)) for f in MSG_FIELDS
                                         if f != "Mensagem") + " body=%d chars" % len(self.Mensagem)


def whole_text_control(body):
    """Control field a client puts on a text sent in one chunk: "SFIM:" + last byte index."""
    try:
        n = len(body.encode("cp1252"))
    except UnicodeEncodeError:
        n = len(body.encode("utf-8"))
    return "SFIM:%d" % max(n - 1, 0)

# ---------------------------------------------------------------- description text


COMM_TYPES = ("ctApenasPontoAPonto", "ctParaTodos", "ctMaiorDisponibilidade")
DESC_TEXT_FIELDS = ("Grupo", "SubGrupo", "Nome", "NomeInstancia", "ID", "Versao", "Descricao",
                    "Propriedades", "Dominio", "Metodos", "Eventos", "RouterID")
DESC_FIELDS = DESC_TEXT_FIELDS + ("Disponibilidade", "DtUltimaMsg", "TipoComunicacao",
                                  "ConhecerRotaAoReceberMensagem", "NomeDeInstanciaUnica")


def _read_bool(text):
    t = text.strip()
    if t.lower() == "true":
        return True
    if t.lower() == "false":
        return False
    try:
        return float(t) != 0
    except ValueError:
        return False


def _read_int32(text):
    t = text.strip()
    if re.fullmatch(r"[+-]?\d+", t):
        v = int(t)
        if -2 ** 31 <= v < 2 ** 31:
            return v
    return 0


class Descricao:
    """What a client tells the router about itself; one route."""

    def __init__(self, **fields):
        for f in DESC_TEXT_FIELDS:
            setattr(self, f, "")
        self.Disponibilidade = 0
        self.DtUltimaMsg = 0.0
        self.TipoComunicacao = "ctApenasPontoAPonto"
        self.ConhecerRotaAoReceberMensagem = False
        self.NomeDeInstanciaUnica = False
        for key, value in fields.items():
            if key not in DESC_FIELDS:
                raise AttributeError(key)
            setattr(self, key, value)

    def to_text(self):
        values = [getattr(self, f) for f in DESC_TEXT_FIELDS]
        values += [str(int(self.Disponibilidade)), format_date_time(self.DtUltimaMsg),
                   self.TipoComunicacao,
                   "True" if self.ConhecerRotaAoReceberMensagem else "False",
                   "True" if self.NomeDeInstanciaUnica else "False"]
        return SEP.join(values)

    @classmethod
    def from_text(cls, text):
        desc = cls()
        parts = text.split(SEP, 16)
        for name, value in zip(DESC_FIELDS, parts):
            if name == "Disponibilidade":
                desc.Disponibilidade = _read_int32(value)
            elif name == "DtUltimaMsg":
                desc.DtUltimaMsg = parse_date_time(value)
            elif name == "TipoComunicacao":
                desc.TipoComunicacao = value if value in COMM_TYPES else "ctApenasPontoAPonto"
            elif name in ("ConhecerRotaAoReceberMensagem", "NomeDeInstanciaUnica"):
                setattr(desc, name, _read_bool(value))
            else:
                setattr(desc, name, value)
        return desc

    def copy(self):
        return Descricao.from_text(self.to_text())

    def to_dict(self):
        d = {f: getattr(self, f) for f in DESC_FIELDS}
        d["DtUltimaMsg"] = format_date_time(self.DtUltimaMsg)
        return d


def del_router_message(client_id, description_text):
    """The "del" a client leaves as its last will."""
    return ProtMsg(IDOrigem=client_id, IDDestino=ROUTER, Tipo=SYS_ROUTER, Acao="del",
                   Mensagem=description_text).to_text()

# ---------------------------------------------------------------- dataset transport


FORMAT = "ZEQDS/1"
TEXT_TYPES = {"String", "FixedChar", "WideString", "Memo", "WideMemo"}
INT_TYPES = {"Shortint", "Byte", "Smallint", "Word", "Integer", "LongWord", "AutoInc"}
FLOAT_TYPES = {"Float", "Single", "Extended", "Currency", "BCD", "FMTBcd"}
BYTES_TYPES = {"Bytes", "VarBytes", "Blob", "Graphic"}
ALL_TYPES = (TEXT_TYPES | INT_TYPES | FLOAT_TYPES | BYTES_TYPES
             | {"LargeInt", "Boolean", "Date", "Time", "DateTime", "TimeStamp"})
_TYPE_BY_LOWER = {t.lower(): t for t in ALL_TYPES}

_VALUE_RE = {
    "LargeInt": re.compile(r"-?\d+"),
    "Date": re.compile(r"\d{4}-\d{2}-\d{2}"),
    "Time": re.compile(r"\d{2}:\d{2}:\d{2}\.\d{3}"),
    "DateTime": re.compile(r"\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}"),
}
_VALUE_RE["TimeStamp"] = _VALUE_RE["DateTime"]


class TransportError(ValueError):
    pass


def _compact(obj):
    return json.dumps(obj, separators=(",", ":"), ensure_ascii=False)


def to_transport(fields, rows):
    """fields: list of {"name","type","size"[, "required"]}; rows: lists in field order."""
    doc = _compact({"fields": fields, "rows": rows}).encode("utf-8")
    env = {"datasets": [{"name": "", "format": FORMAT,
                         "data": base64.b64encode(zlib.compress(doc)).decode("ascii")}]}
    b64 = base64.b64encode(_compact(env).encode("utf-8")).decode("ascii")
    return "\r\n".join(b64[i:i + 76] for i in range(0, len(b64), 76))


def _b64(text, what):
    clean = re.sub(r"[\r\n \t]", "", text)
    try:
        return base64.b64decode(clean, validate=True)
    except (binascii.Error, ValueError) as e:
        raise TransportError("bad Base64 in %s: %s" % (what, e))


def _check_value(value, ftype):
    if value is None:
        return True
    if ftype in TEXT_TYPES:
        return isinstance(value, str)
    if ftype in INT_TYPES:
        return isinstance(value, int) and not isinstance(value, bool)
    if ftype in FLOAT_TYPES:
        return isinstance(value, (int, float)) and not isinstance(value, bool)
    if ftype == "Boolean":
        return isinstance(value, bool)
    if ftype in _VALUE_RE:
        return isinstance(value, str) and _VALUE_RE[ftype].fullmatch(value) is not None
    if ftype in BYTES_TYPES:
        if not isinstance(value, str):
            return False
        try:
            base64.b64decode(value, validate=True)
            return True
        except (binascii.Error, ValueError):
            return False
    return False


def from_transport(text):
    """Transport text -> (fields, rows); raises TransportError on anything unreadable."""
    try:
        env = json.loads(_b64(text, "the transport text").decode("utf-8"))
        item = env["datasets"][0]
        if item.get("format") != FORMAT:
            raise TransportError("unknown format %r" % item.get("format"))
        doc = json.loads(zlib.decompress(_b64(item["data"], "the dataset data")).decode("utf-8"))
        fields, rows = doc["fields"], doc["rows"]
    except TransportError:
        raise
    except (ValueError, KeyError, IndexError, TypeError, AttributeError, zlib.error) as e:
        raise TransportError("unreadable transport text: %r" % e)
    if not isinstance(fields, list) or not isinstance(rows, list):
        raise TransportError("fields or rows are not arrays")
    types = []
    for f in fields:
        if not isinstance(f, dict) or not isinstance(f.get("name"), str) or not f["name"]:
            raise TransportError("bad field %r" % (f,))
        t = _TYPE_BY_LOWER.get(str(f.get("type", "")).lower())
        if t is None:
            raise TransportError("unknown field type %r" % f.get("type"))
        types.append(t)
    for n, row in enumerate(rows):
        if not isinstance(row, list) or len(row) != len(fields):
            raise TransportError("row %d does not have %d values" % (n + 1, len(fields)))
        for value, t in zip(row, types):
            if not _check_value(value, t):
                raise TransportError("row %d: %r is not a %s value" % (n + 1, value, t))
    return fields, rows


# A route search answer: one row per client, its description text in the first column.
ROUTE_FIELDS = [{"name": "DESCRICAO", "type": "WideMemo", "size": 0, "required": False}]


def routes_to_transport(descriptions):
    return to_transport(ROUTE_FIELDS, [[d.to_text()] for d in descriptions])


def routes_from_transport(text):
    _, rows = from_transport(text)
    return [Descricao.from_text(r[0] if r and isinstance(r[0], str) else "") for r in rows]
