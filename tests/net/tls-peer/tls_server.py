#!/usr/bin/python3
"""A small HTTPS server on 127.0.0.1 for the HTTP client's certificate tests.

Usage: tls_server.py FOLDER NAME...  For each NAME it serves FOLDER/NAME.pem
(key FOLDER/server.key) on a port of its own, answering every request with
"HTTP/1.1 200 OK" and the body "ok". The ports are written, one "NAME PORT"
line each, to FOLDER/ports once every listener is open. Ends on SIGTERM.
"""
import os
import socket
import ssl
import sys
import threading


def serve_connection(context, conn):
    try:
        with context.wrap_socket(conn, server_side=True) as tls:
            tls.settimeout(30)
            head = b""
            while b"\r\n\r\n" not in head:
                chunk = tls.recv(4096)
                if not chunk:
                    return
                head += chunk
            tls.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok")
    except (OSError, ssl.SSLError):
        pass  # the client refused the certificate
    finally:
        conn.close()


def accept_loop(context, listener):
    while True:
        conn, _ = listener.accept()
        threading.Thread(target=serve_connection, args=(context, conn), daemon=True).start()


def main():
    folder, names = sys.argv[1], sys.argv[2:]
    lines = []
    for name in names:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(os.path.join(folder, name + ".pem"), os.path.join(folder, "server.key"))
        listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        listener.bind(("127.0.0.1", 0))
        listener.listen(16)
        lines.append("%s %d\n" % (name, listener.getsockname()[1]))
        threading.Thread(target=accept_loop, args=(context, listener), daemon=True).start()
    partial = os.path.join(folder, "ports.partial")
    with open(partial, "w") as out:
        out.writelines(lines)
    os.replace(partial, os.path.join(folder, "ports"))
    threading.Event().wait()


if __name__ == "__main__":
    main()
