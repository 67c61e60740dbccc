#!/usr/bin/env python3
"""Stand-in fleet server: HTTPS on 127.0.0.1, the REST API under /api/v2.

Checks the Basic login and the X-SessionId header, hands out session ids,
answers the console's endpoints with small fixed documents, and records every
request (method, path, headers, body) as one JSON line in requests.jsonl of
its folder. Paths under /api/v2/test/ make it misbehave on purpose:
  /test/status/<code>  that status with "message" and "errorMessage"
  /test/noreason       200 with a status line without reason phrase
  /test/slow           answers after 5 seconds
  /test/expire         forgets every session, then answers 401
A file logindup.json in its folder ({"status": n, "document": {...}})
replaces the answer to /auth/logindup; a file tree.json replaces the tree
document, and a file lastupdate.txt the stamp of /lastserverupdate.
A file refuse.txt ("METHOD /path" lines, path without /api/v2) answers those
requests 500 "refused by test"; a file hold.txt (same lines, the login
"GET /auth/login" too) holds those requests until GET /api/v2/test/release
(no session needed); template.json replaces the answer to GET
/templates/<id>, templatepost.json the data of POST /templates and
terminal.json the answer to GET /terminals/<id> (the terminal's addresses).
The chosen port is written to the file "port" once it listens.
"""
import base64
import hashlib
import json
import os
import secrets
import ssl
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

FOLDER = sys.argv[1]
USERS = {"admin": ("s3cret:pw", True), "viewer": ("view", False), "banned": ("banned", False)}
SESSIONS = {}
LOCK = threading.Lock()
RELEASE = threading.Event()
KEYS = [b"-----BEGIN TEST KEY 0-----\nAAAA\n-----END TEST KEY 0-----\n", bytes(range(256)) * 3]
LAST_UPDATE = "2024/05/01 10:20:30"
HANDSHAKE_SECONDS = 30


def key_object(index, data):
    return {"sshKeyFile": "key%d.ppk" % index, "contentBase64": base64.b64encode(data).decode(),
            "sum": hashlib.md5(data).hexdigest().upper() if index == 1 else hashlib.md5(data).hexdigest()}


def terminal(tid, gid, name):
    return {"terminalid": tid, "groupid": gid, "templateid": 3, "aliasname": name, "networkname": name.lower(),
            "macaddress1": "00:11:22:33:44:%02x" % tid, "ipaddress1": "10.0.0.%d" % tid,
            "ipnetmask1": "255.255.255.0", "commport": "22", "type": 4, "termfw": "fw-2.1",
            "useauthentpwd": True, "sshrootpwd": "rootpw%d" % tid, "configtosend": "", "lastconfigupdate": "",
            "lastconfigmessage": "", "rebootaftercs": False, "lastheartbeat": "2024/05/01 10:00:00",
            "creationdate": "2024/01/01 00:00:00", "lastupdate": "2024/04/01 00:00:00",
            "templatename": "Kiosk", "hbgip": "10.0.0.254", "username": "kiosk"}


def tree():
    floor = {"groupid": 11, "parentgroupid": 10, "name": "Floor 1", "updatetimerange": ["08:00-12:00", " 14:00-18:00 "],
             "updatemaxterminal": 7, "iprange": ["10.0.0.1-10.0.0.50"], "rootpassword": "grouppw",
             "ignoreReassignIP": True, "groupCount": 0, "terminalCount": 2, "templateCount": 0,
             "recurseGroupCount": 0, "recurseTerminalCount": 2, "recurseTemplateCount": 0, "Groups": [],
             "Terminals": [terminal(12, 11, "Kiosk-12"), terminal(13, 11, "Kiosk-13")], "Templates": []}
    site = {"groupid": 10, "parentgroupid": 999999, "name": "Site A", "groupCount": 1, "terminalCount": 0,
            "templateCount": 1, "recurseGroupCount": 1, "recurseTerminalCount": 2, "recurseTemplateCount": 1,
            "Groups": [floor], "Terminals": [],
            "Templates": [{"templateid": 3, "groupid": 10, "name": "Kiosk", "content": "ns kiosk {\n}\n"}]}
    return {"data": {"ProductVersion": "3.3.0100", "RemoteControlWarningMessage": "Be careful",
                     "QelTermVNCProxyHost": "", "QelTermVNCProxyPort": "", "QelTermSSHProxyType": 0,
                     "QelTermSSHProxyHost": "", "QelTermSSHProxyPort": "", "QelTermSSHProxyUser": "",
                     "QelTermSSHProxyPwd": "proxysecret", "HarbixGatewayHostName": "gw.example",
                     "HarbixGatewayInternalPort": "8443", "TermUpTimeOut": 0, "HomeTitle": "Fleet",
                     "HomeUpdateTimeRange": "", "HomeRootPassword": "homepw", "HomeRootPasswordChangeDate": "",
                     "HomeUpdateMaxTerminal": 30, "HomeUpdateMaxBandwidth": 0,
                     "SSHKeys": [key_object(i, k) for i, k in enumerate(KEYS)],
                     "Home": {"groupCount": 1, "terminalCount": 0, "templateCount": 0, "recurseGroupCount": 2,
                              "recurseTerminalCount": 2, "recurseTemplateCount": 1, "Groups": [site]}}}


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def reply(self, code, document, headers=None, reason=None):
        body = b"" if document is None else json.dumps(document).encode()
        if reason is None:
            self.send_response(code)
        else:
            # Written by hand: the status line exactly as given.
            self.wfile.write(("HTTP/1.1 %d%s\r\n" % (code, reason)).encode())
        for name, value in (headers or {}).items():
            self.send_header(name, value)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def record(self, body):
        entry = {"method": self.command, "path": self.path, "headers": dict(self.headers.items()),
                 "body": body.decode("utf-8", "replace")}
        with LOCK, open(os.path.join(FOLDER, "requests.jsonl"), "a") as f:
            f.write(json.dumps(entry) + "\n")

    def handle_any(self):
        length = int(self.headers.get("Content-Length", "0") or "0")
        body = self.rfile.read(length) if length > 0 else b""
        self.record(body)
        if not self.path.startswith("/api/v2/"):
            return self.reply(404, {"message": "Not found", "errorMessage": self.path})
        path = self.path[len("/api/v2"):]
        if path == "/test/release":
            RELEASE.set()
            return self.reply(200, {"data": {}})
        self.hold(path)
        if path == "/auth/login" and self.command == "GET":
            return self.login()
        sid = self.headers.get("X-SessionId", "")
        with LOCK:
            user = SESSIONS.get(sid)
        if user is None:
            return self.reply(401, {"message": "Unauthorized", "errorMessage": "Unknown session"})
        return self.route(path, user, body)

    def hold(self, path):
        try:
            with open(os.path.join(FOLDER, "hold.txt")) as f:
                if "%s %s" % (self.command, path) in f.read().splitlines():
                    RELEASE.wait(30)
                    RELEASE.clear()
        except FileNotFoundError:
            pass

    def login(self):
        auth = self.headers.get("Authorization", "")
        if not auth.startswith("Basic ") or not self.headers.get("HB-User-Agent", "").startswith("HarbixClient/"):
            return self.reply(401, {"message": "Unauthorized", "errorMessage": "No credentials"})
        try:
            user, _, password = base64.b64decode(auth[6:], validate=True).decode().partition(":")
        except Exception:
            return self.reply(401, {"message": "Unauthorized", "errorMessage": "Bad credentials"})
        known = USERS.get(user)
        if known is None or known[0] != password:
            return self.reply(401, {"message": "Unauthorized", "errorMessage": "Bad credentials"})
        if user == "banned":
            return self.reply(403, {"message": "Forbidden", "errorMessage": "Account disabled"})
        sid = secrets.token_hex(16)
        with LOCK:
            SESSIONS[sid] = user
        return self.reply(200, {"data": {"qeltermAdmin": known[1], "user": user}}, {"X-SessionId": sid})

    def route(self, path, user, body):
        method = self.command
        try:
            with open(os.path.join(FOLDER, "refuse.txt")) as f:
                if "%s %s" % (method, path) in f.read().splitlines():
                    return self.reply(500, {"message": "Internal", "errorMessage": "refused by test"})
        except FileNotFoundError:
            pass
        if path == "/auth/logout" and method == "DELETE":
            with LOCK:
                SESSIONS.pop(self.headers.get("X-SessionId", ""), None)
            return self.reply(200, {"data": {}})
        if path == "/auth/logindup" and method == "POST":
            # A test may put its own answer in logindup.json: {"status": n, "document": {...}}.
            try:
                with open(os.path.join(FOLDER, "logindup.json")) as f:
                    forced = json.load(f)
                return self.reply(forced["status"], forced["document"])
            except FileNotFoundError:
                pass
            sid = secrets.token_hex(16)
            with LOCK:
                SESSIONS[sid] = user
            return self.reply(200, {"data": {"New-X-SessionID": sid}})
        if path == "/version" and method == "GET":
            return self.reply(200, {"data": {"version": "5.2.1"}})
        if path == "/tree?alldata=1&orderby=name" and method == "GET":
            try:
                with open(os.path.join(FOLDER, "tree.json")) as f:
                    return self.reply(200, json.load(f))
            except FileNotFoundError:
                return self.reply(200, tree())
        if path == "/lastserverupdate" and method == "GET":
            try:
                with open(os.path.join(FOLDER, "lastupdate.txt")) as f:
                    stamp = f.read().strip()
            except FileNotFoundError:
                stamp = LAST_UPDATE
            return self.reply(200, {"data": {"lastServerUpdate": stamp}})
        if path == "/groups" and method == "POST":
            return self.reply(201, {"data": {"groupId": 42}})
        if path == "/templates" and method == "POST":
            try:
                with open(os.path.join(FOLDER, "templatepost.json")) as f:
                    return self.reply(200, {"data": json.load(f)})
            except FileNotFoundError:
                return self.reply(200, {"data": {"id": 77, "alreadyExists": False}})
        if path.startswith("/templates/") and method == "GET":
            try:
                with open(os.path.join(FOLDER, "template.json")) as f:
                    return self.reply(200, json.load(f))
            except FileNotFoundError:
                return self.reply(200, {"data": {"templateId": int(path.rsplit("/", 1)[1]), "groupId": 10,
                                                 "templateName": "Kiosk", "content": "ns kiosk {\n}\n",
                                                 "TemplateObjects": []}})
        if path == "/terminals/666" and method == "GET":
            return self.reply(409, {"message": "Conflict", "errorMessage": "Refused <by> policy & rules"})
        if path.startswith("/terminals/") and method == "GET":
            try:
                with open(os.path.join(FOLDER, "terminal.json")) as f:
                    return self.reply(200, json.load(f))
            except FileNotFoundError:
                return self.reply(200, {"data": {"ipAddress": "10.0.0.12", "hbgip": "10.0.0.254"}})
        if path.startswith("/test/status/"):
            code = int(path.rsplit("/", 1)[1])
            return self.reply(code, {"message": "m", "errorMessage": "e"})
        if path == "/test/noreason":
            return self.reply(200, {"data": {"ok": True}}, reason="")
        if path == "/test/slow":
            time.sleep(5)
            return self.reply(200, {"data": {}})
        if path == "/test/expire":
            with LOCK:
                SESSIONS.clear()
            return self.reply(401, {"message": "Unauthorized", "errorMessage": "Session expired"})
        if method in ("PUT", "DELETE") and "/666" in path:
            # Object 666 is one the server refuses to change or, for a
            # terminal, to give (the text holds markup characters).
            return self.reply(409, {"message": "Conflict", "errorMessage": "Refused <by> policy & rules"})
        if method in ("PUT", "DELETE"):
            return self.reply(204, None)
        return self.reply(404, {"message": "Not found", "errorMessage": path})

    do_GET = do_POST = do_PUT = do_DELETE = handle_any


class Server(ThreadingHTTPServer):
    daemon_threads = True

    def finish_request(self, request, client_address):
        # The TLS handshake runs on the connection's own thread, not where
        # connections are accepted: a client that connects and says nothing
        # (a program that took this port for its own and waits for its
        # server to speak first) holds up no other client.
        request.settimeout(HANDSHAKE_SECONDS)
        try:
            request.do_handshake()
        except OSError:  # ssl.SSLError too: a refused certificate, a stray client
            return
        request.settimeout(None)
        super().finish_request(request, client_address)


def main():
    server = Server(("127.0.0.1", 0), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(os.path.join(FOLDER, "server.pem"), os.path.join(FOLDER, "server.key"))
    server.socket = context.wrap_socket(server.socket, server_side=True, do_handshake_on_connect=False)
    port_file = os.path.join(FOLDER, "port")
    with open(port_file + ".tmp", "w") as f:
        f.write(str(server.server_address[1]))
    os.rename(port_file + ".tmp", port_file)
    server.serve_forever()


if __name__ == "__main__":
    main()
