"""What the router and connect-server stand-ins share: the MQTT session, the
control channel (JSON commands on a topic or on stdin lines), SIGTERM handling
and the lines on stdout that tests wait for."""
import argparse
import json
import signal
import sys
import threading
import time

import paho.mqtt.client as mqtt

_out_lock = threading.Lock()


def say(line):
    """A line for the test on stdout ("READY", "OK ...", "STATE {...}")."""
    with _out_lock:
        sys.stdout.write(line + "\n")
        sys.stdout.flush()


def log(name, text):
    with _out_lock:
        sys.stderr.write("%s %s: %s\n" % (time.strftime("%H:%M:%S"), name, text))
        sys.stderr.flush()


def base_arguments(description):
    p = argparse.ArgumentParser(description=description)
    p.add_argument("--host", default="127.0.0.1")
    p.add_argument("--port", type=int, default=1883)
    p.add_argument("--user")
    p.add_argument("--password")
    p.add_argument("--keepalive", type=int, default=30)
    p.add_argument("--no-stdin", action="store_true", help="do not read commands from stdin")
    return p


class Peer:
    """One MQTT session driven by paho's network thread; the main thread only waits."""

    def __init__(self, name, args, client_id, subscriptions, control_topic):
        self.name = name
        self.args = args
        self.lock = threading.RLock()  # network thread and stdin thread both reach the state
        self.control_topic = control_topic
        self._subs = list(subscriptions) + ([control_topic] if control_topic else [])
        self._pending_subs = set()
        self._ready_said = False
        self._stop = threading.Event()
        self.exit_code = 0
        self.client = mqtt.Client(client_id=client_id, clean_session=True, protocol=mqtt.MQTTv311)
        if args.user:
            self.client.username_pw_set(args.user, args.password)
        self.client.on_connect = self._on_connect
        self.client.on_subscribe = self._on_subscribe
        self.client.on_message = self._on_message
        self.client.on_disconnect = self._on_disconnect

    # ---- hooks for subclasses
    def on_connected(self):
        pass

    def on_subscribed(self):
        """All subscriptions acknowledged; say READY unless the subclass defers it."""
        self.say_ready()

    def on_mqtt_message(self, topic, payload):
        pass

    def on_command(self, cmd):
        """Returns a text for the "OK" line, or raises ValueError."""
        raise ValueError("unknown command")

    # ---- plumbing
    def say_ready(self):
        if not self._ready_said:
            self._ready_said = True
            say("READY")

    def publish(self, topic, payload):
        self.client.publish(topic, payload, qos=0, retain=False)

    def subscribe(self, topic):
        rc, mid = self.client.subscribe(topic, 0)
        return mid

    def _on_connect(self, client, userdata, flags, rc):
        if rc != 0:
            log(self.name, "connection refused, rc=%d" % rc)
            self.stop(1)
            return
        log(self.name, "connected")
        with self.lock:
            self.on_connected()
            for t in self._subs:
                self._pending_subs.add(self.subscribe(t))

    def _on_subscribe(self, client, userdata, mid, granted):
        with self.lock:
            self._pending_subs.discard(mid)
            if not self._pending_subs:
                self.on_subscribed()

    def _on_disconnect(self, client, userdata, rc):
        if not self._stop.is_set():
            log(self.name, "lost the broker (rc=%d); stopping" % rc)
            self.stop(1)

    def _on_message(self, client, userdata, message):
        try:
            with self.lock:
                if self.control_topic and message.topic == self.control_topic:
                    self._command_text(message.payload.decode("utf-8", "replace"))
                else:
                    self.on_mqtt_message(message.topic, message.payload)
        except Exception as e:  # a bad message must not end the peer
            log(self.name, "error handling %s: %r" % (message.topic, e))

    def _command_text(self, text):
        text = text.strip()
        if not text:
            return
        try:
            cmd = json.loads(text)
            if not isinstance(cmd, dict) or not isinstance(cmd.get("cmd"), str):
                raise ValueError("expected {\"cmd\": ...}")
            with self.lock:
                result = self.on_command(cmd)
            say("OK %s%s" % (cmd["cmd"], (" " + result) if result else ""))
        except Exception as e:
            say("ERR %s" % e)

    def _stdin_loop(self):
        for line in sys.stdin:
            self._command_text(line)

    def run(self):
        signal.signal(signal.SIGTERM, lambda *a: self.stop())
        signal.signal(signal.SIGINT, lambda *a: self.stop())
        try:
            self.client.connect(self.args.host, self.args.port, keepalive=self.args.keepalive)
        except OSError as e:
            log(self.name, "cannot reach %s:%d: %s" % (self.args.host, self.args.port, e))
            return 2
        self.client.loop_start()
        if not self.args.no_stdin:
            threading.Thread(target=self._stdin_loop, daemon=True).start()
        while not self._stop.wait(0.2):
            pass
        self.shutdown()
        self.client.disconnect()
        self.client.loop_stop()
        log(self.name, "stopped")
        return self.exit_code

    def stop(self, exit_code=0):
        if not self._stop.is_set():
            self.exit_code = exit_code
        self._stop.set()

    def shutdown(self):
        """Called once before the DISCONNECT on a clean stop."""
        pass
