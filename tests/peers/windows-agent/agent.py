#!/usr/bin/python3
"""The stand-in agent of a Windows terminal, for the console's test suites.

Usage: agent.py FOLDER [--port N].  FOLDER holds the certificates of
make-certs.sh. The agent listens on 127.0.0.1 only, one port per certificate
(good, wronghost, expired, otherca) and one plain TCP port (plain), and writes
"NAME PORT" lines to FOLDER/ports once every listener is open. With --port it
is one agent as a terminal runs it: only the good listener, on port N (a port
it cannot take ends it with status 1 and says why). Every TLS port requires
the client certificate (signed by FOLDER/ca.pem).

A request is read exactly as the console frames it: a header block whose
lines end with LF and that itself ends with LF LF CR LF, then Content-Length
bytes of body and, when there is a body, LF CR LF. Each request is recorded as
one JSON line in FOLDER/requests.jsonl (file contents cut to their length and
digest). Replies come from the fixtures (the fixtures folder beside this
script, overridden by FOLDER/fixtures/NAME.json), and the files the console
uploads and downloads live in FOLDER/files (the configuration in
FOLDER/files/configuration.txt).

Behaviour switches, files in FOLDER/behaviour, read at each request:
  refuse     "STATUS|message": every request is refused with that status;
  refuse_system_cpu (the path with "/" written "_"): that request only;
  stall      read the request, never answer;
  slow       answer in pieces, 0.3 s apart;
  records    answer in pieces of 700 bytes (several TLS records);
  exact      pad each reply to exactly 16384 bytes and keep the connection;
  nolength   no Content-Length: the reply ends when the agent closes.
  closeafter close the connection after each reply, as an agent that
             restarts does (the reply keeps its Content-Length).
  hold       a FIFO: a request is read and recorded, then its reply waits
             until a writer has opened the FIFO and closed it again (a test
             removes it before it closes, so that later requests go on).
Ends on SIGTERM.
"""
import base64
import errno
import hashlib
import json
import os
import re
import socket
import ssl
import sys
import threading
import time
import zlib

FOLDER = sys.argv[1]
# The one port of --port (0: every listener, each on a port of the system's).
ONLY_PORT = int(sys.argv[3]) if len(sys.argv) == 4 and sys.argv[2] == "--port" else 0
HERE = os.path.dirname(os.path.abspath(__file__))
LOCK = threading.Lock()


def behaviour(name):
    path = os.path.join(FOLDER, "behaviour", name)
    try:
        with open(path, "r", encoding="utf-8") as f:
            return f.read()
    except OSError:
        return None


def fixture(name):
    for base in (os.path.join(FOLDER, "fixtures"), os.path.join(HERE, "fixtures")):
        path = os.path.join(base, name + ".json")
        if os.path.exists(path):
            with open(path, "r", encoding="utf-8") as f:
                return json.load(f)
    return {"status": "S_OK"}


def store_path(remote):
    if remote is None:
        return os.path.join(FOLDER, "files", "configuration.txt")
    name = re.sub(r"[^A-Za-z0-9._-]", "_", remote)
    return os.path.join(FOLDER, "files", name)


def record(entry):
    with LOCK:
        with open(os.path.join(FOLDER, "requests.jsonl"), "a", encoding="utf-8") as out:
            out.write(json.dumps(entry) + "\n")


def parse_body(body):
    fields = {}
    pairs = []
    for pair in body.split("&") if body else []:
        key, _, value = pair.partition("=")
        fields[key] = value
        pairs.append(key)
    return fields, pairs


def answer(verb, path, body):
    fields, _ = parse_body(body)
    refuse = behaviour("refuse" + path.replace("/", "_"))
    if refuse is None:
        refuse = behaviour("refuse")
    if refuse is not None:
        status, _, message = refuse.strip().partition("|")
        return {"status": status, "statusmsg": message}
    if verb == "GET":
        names = {"/version": "version", "/datetime": "datetime", "/system/cpu": "cpu", "/system/disks": "disks",
                 "/system/memory": "memory", "/system/uptime": "uptime", "/system/qelident": "qelident"}
        if path in names:
            return fixture(names[path])
        return {"status": "ERR_PATH", "statusmsg": "unknown path " + path}
    if path == "/system/exec":
        return {"status": "S_OK", "output": "ran " + fields.get("command", "") + " in " +
                fields.get("startdirectory", "")}
    if path in ("/system/reboot", "/system/shutdown", "/datetime/update"):
        return {"status": "S_OK"}
    if path == "/update":
        reply = fixture("update")
        log_path = reply.get("logfile") or "%RUZIDUROVIDEZIVIZID_INSTALL_DIR%\\update_log.txt"
        with open(store_path(log_path), "wb") as f:
            f.write(b"update of " + fields.get("filepath", "").encode() + b" done\r\n")
        return reply
    if path == "/file/log":
        return fixture("log")
    if path.startswith("/file/upload/"):
        config = path.endswith("/config")
        data = base64.b64decode(fields.get("filecontent", ""))
        if fields.get("compressed") == "true":
            data = zlib.decompress(data)
        if len(data) != int(fields.get("filesize", "-1")):
            return {"status": "ERR_SIZE", "statusmsg": "size differs"}
        if hashlib.md5(data).hexdigest() != fields.get("md5sum"):
            return {"status": "ERR_MD5", "statusmsg": "md5 differs"}
        with open(store_path(None if config else fields.get("path")), "wb") as f:
            f.write(data)
        return {"status": "S_OK"}
    if path.startswith("/file/download/"):
        config = path.endswith("/config")
        target = store_path(None if config else fields.get("path"))
        if not os.path.exists(target):
            return {"status": "ERR_NOT_FOUND", "statusmsg": "file not found"}
        with open(target, "rb") as f:
            data = f.read()
        content = zlib.compress(data, 9) if fields.get("compressed") == "true" else data
        reply = {"status": "S_OK", "filedate": int(os.path.getmtime(target)), "filesize": len(data),
                 "md5": hashlib.md5(data).hexdigest(), "filecontent": base64.b64encode(content).decode()}
        override = fixture("download")
        for key, value in override.items():
            if key != "status":
                reply[key] = value
        return reply
    return {"status": "ERR_PATH", "statusmsg": "unknown path " + path}


def read_exact(tls, pending, count):
    while len(pending) < count:
        chunk = tls.recv(65536)
        if not chunk:
            raise EOFError()
        pending += chunk
    return pending[:count], pending[count:]


def serve(tls):
    pending = b""
    while True:
        while b"\n\n\r\n" not in pending:
            chunk = tls.recv(65536)
            if not chunk:
                return
            pending += chunk
        head, _, pending = pending.partition(b"\n\n\r\n")
        lines = head.decode("latin-1").split("\n")
        verb, path, _ = (lines[0].split(" ") + ["", "", ""])[:3]
        headers = [line for line in lines[1:]]
        length = 0
        for line in headers:
            name, _, value = line.partition(":")
            if name.lower() == "content-length":
                length = int(value.strip())
        body, pending = read_exact(tls, pending, length)
        tail_ok = True
        if length:
            tail, pending = read_exact(tls, pending, 3)
            tail_ok = tail == b"\n\r\n"
        text = body.decode("latin-1")
        fields, order = parse_body(text)
        shown = dict(fields)
        if "filecontent" in shown:
            shown["filecontent"] = "%d characters" % len(shown["filecontent"])
        record({"verb": verb, "path": path, "head": head.decode("latin-1") + "\n\n\r\n", "length": length,
                "tail_ok": tail_ok, "fields": shown, "order": order,
                "body": text if "filecontent" not in fields else None})
        hold = os.path.join(FOLDER, "behaviour", "hold")
        if os.path.exists(hold):
            try:
                with open(hold, "rb") as gate:
                    gate.read()
            except OSError:
                pass
        if behaviour("stall") is not None:
            time.sleep(3600)
            return
        reply = json.dumps(answer(verb, path, text)).encode()
        nolength = behaviour("nolength") is not None
        head_out = b"HTTP/1.1 200 OK\nContent-Type: application/json\n"
        if behaviour("exact") is not None:
            fixed = len(head_out) + len(b"Content-Length: 00000\n\n")
            padding = 16384 - fixed - len(reply) - len(b', "pad": ""')
            reply = reply[:-1] + b', "pad": "' + b"p" * padding + b'"}'
        message = head_out + (b"" if nolength else b"Content-Length: %05d\n" % len(reply)) + b"\n" + reply
        if behaviour("exact") is not None:
            assert len(message) == 16384, len(message)
        if behaviour("records") is not None or behaviour("slow") is not None:
            pause = 0.3 if behaviour("slow") is not None else 0.01
            for at in range(0, len(message), 700):
                tls.sendall(message[at:at + 700])
                time.sleep(pause)
        else:
            tls.sendall(message)
        if nolength or behaviour("closeafter") is not None:
            return


def serve_connection(context, conn):
    try:
        if context is None:
            conn.settimeout(30)
            data = conn.recv(4096)
            record({"plain": True, "bytes": len(data)})
            conn.sendall(b"HTTP/1.1 200 OK\nContent-Length: 18\n\n{\"status\":\"S_OK\"}\n")
            return
        with context.wrap_socket(conn, server_side=True) as tls:
            tls.settimeout(3700)
            serve(tls)
    except (OSError, ssl.SSLError, EOFError, ValueError):
        pass
    finally:
        conn.close()


def accept_loop(context, listener):
    while True:
        conn, _ = listener.accept()
        threading.Thread(target=serve_connection, args=(context, conn), daemon=True).start()


def main():
    os.makedirs(os.path.join(FOLDER, "files"), exist_ok=True)
    os.makedirs(os.path.join(FOLDER, "behaviour"), exist_ok=True)
    os.makedirs(os.path.join(FOLDER, "fixtures"), exist_ok=True)
    lines = []
    for name in ("good",) if ONLY_PORT else ("good", "wronghost", "expired", "otherca", "plain"):
        context = None
        if name != "plain":
            context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            context.load_cert_chain(os.path.join(FOLDER, name + ".pem"), os.path.join(FOLDER, "server.key"))
            context.verify_mode = ssl.CERT_REQUIRED
            context.load_verify_locations(os.path.join(FOLDER, "ca.pem"))
        listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        # A fixed port is taken again at once after a stop (its closed
        # connections waiting out their time do not hold it).
        listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1 if ONLY_PORT else 0)
        try:
            listener.bind(("127.0.0.1", ONLY_PORT))
        except OSError as error:
            why = {errno.EADDRINUSE: "is another program's", errno.EACCES: "needs root (sudo) to be taken"}
            sys.stderr.write("agent.py: port %d on 127.0.0.1 %s\n" % (ONLY_PORT, why.get(error.errno, error.strerror)))
            sys.exit(1)
        listener.listen(32)
        lines.append("%s %d\n" % (name, listener.getsockname()[1]))
        threading.Thread(target=accept_loop, args=(context, listener), daemon=True).start()
    partial = os.path.join(FOLDER, "ports.partial")
    with open(partial, "w") as out:
        out.writelines(lines)
    os.replace(partial, os.path.join(FOLDER, "ports"))
    threading.Event().wait()


if __name__ == "__main__":
    main()
