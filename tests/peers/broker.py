#!/usr/bin/python3
"""A private Mosquitto for the peers' tests, on a free loopback port.

    /usr/bin/python3 broker.py --dir D [--port N] [--relay] [--router-user zeq_router]
                               [--login USER:PASSWORD ...]

writes D/mosquitto.conf (and D/acl, D/passwd when needed) and prints the port
and the config path, so a fixture can run "/usr/sbin/mosquitto -c D/mosquitto.conf".

--relay adds an ACL under which clients publish only on "/MSG/<client id>/..."
and read only "/MSG/ROUTER/<client id>", "/CREDENCIAL" and "/TEST/#", while the
router's user reads and writes everything: client traffic then has to pass
through "router.py --relay". --login entries go to a password file (anonymous
clients stay allowed); with --relay and logins, give the router user one too.
"""
import argparse
import os
import shutil
import socket
import subprocess
import tempfile
import time

MOSQUITTO = "/usr/sbin/mosquitto"
MOSQUITTO_PASSWD = "/usr/bin/mosquitto_passwd"


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def write_config(folder, port, relay=False, router_user="zeq_router", logins=()):
    lines = ["listener %d 127.0.0.1" % port, "allow_anonymous true", "persistence false"]
    if os.geteuid() == 0:
        # Started as root, Mosquitto would change to its own user and then fail to
        # read the ACL and password file in our private folder.
        lines.append("user root")
    if relay:
        acl = os.path.join(folder, "acl")
        with open(acl, "w") as f:
            f.write("user %s\ntopic readwrite #\n\n" % router_user)
            f.write("pattern write /MSG/%c/#\n"
                    "pattern read /MSG/ROUTER/%c\n"
                    "pattern read /CREDENCIAL\n"
                    "pattern readwrite /TEST/#\n")
        lines.append("acl_file %s" % acl)
    if logins:
        passwd = os.path.join(folder, "passwd")
        open(passwd, "w").close()
        for user, password in logins:
            subprocess.run([MOSQUITTO_PASSWD, "-b", passwd, user, password], check=True,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.chmod(passwd, 0o600)
        lines.append("password_file %s" % passwd)
    conf = os.path.join(folder, "mosquitto.conf")
    with open(conf, "w") as f:
        f.write("\n".join(lines) + "\n")
    return conf


class Broker:
    """Runs Mosquitto in a temporary folder; stop() ends it and removes the folder."""

    def __init__(self, relay=False, router_user="zeq_router", logins=()):
        self.folder = tempfile.mkdtemp(prefix="zeq-broker-")
        self.port = free_port()
        self.conf = write_config(self.folder, self.port, relay, router_user, logins)
        self.log = open(os.path.join(self.folder, "mosquitto.log"), "w")
        self.proc = subprocess.Popen([MOSQUITTO, "-c", self.conf], stdout=self.log,
                                     stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
        deadline = time.monotonic() + 10
        while True:
            try:
                socket.create_connection(("127.0.0.1", self.port), timeout=0.5).close()
                return
            except OSError:
                if self.proc.poll() is not None or time.monotonic() > deadline:
                    self.log.flush()
                    with open(os.path.join(self.folder, "mosquitto.log")) as f:
                        why = f.read()
                    self.stop()
                    raise RuntimeError("mosquitto did not start on port %d:\n%s" % (self.port, why))
                time.sleep(0.05)

    def stop(self):
        if self.proc and self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.proc = None
        if self.log:
            self.log.close()
            self.log = None
        shutil.rmtree(self.folder, ignore_errors=True)


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--dir", required=True)
    p.add_argument("--port", type=int, default=0)
    p.add_argument("--relay", action="store_true")
    p.add_argument("--router-user", default="zeq_router")
    p.add_argument("--login", action="append", default=[], help="USER:PASSWORD")
    a = p.parse_args()
    os.makedirs(a.dir, exist_ok=True)
    port = a.port or free_port()
    if any(":" not in x for x in a.login):
        p.error("--login takes USER:PASSWORD")
    logins = [tuple(x.split(":", 1)) for x in a.login]
    print(port)
    print(write_config(a.dir, port, a.relay, a.router_user, logins))


if __name__ == "__main__":
    main()
