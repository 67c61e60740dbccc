#!/usr/bin/env python3
"""Stand-in for a terminal agent's discovery answer, run inside a test's own
network namespace (ip netns exec). It answers each "whoareyou" request for
its target with a reply carrying the agent's network_* members, then goes
on listening. It prints "ready" once it listens."""
import argparse
import json
import socket
import sys


def interface_mac(name):
    try:
        with open(f"/sys/class/net/{name}/address") as f:
            return f.read().strip()
    except OSError:
        return ""


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, default=4558)
    parser.add_argument("--ip", required=True)
    parser.add_argument("--interface", required=True)
    parser.add_argument("--target", default="qelagent")
    parser.add_argument("--name", default="terminal-under-test")
    args = parser.parse_args()

    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind(("0.0.0.0", args.port))
    print("ready", flush=True)
    while True:
        data, sender = s.recvfrom(65535)
        try:
            request = json.loads(data.decode("utf-8"))
        except ValueError:
            continue
        if not isinstance(request, dict) or request.get("request") != "whoareyou":
            continue
        version = request.get("version")
        if isinstance(version, int) and version >= 2 and request.get("target") != args.target:
            continue
        reply = {
            "version": version,
            "reply": "whoareyou",
            "serverConfig": {
                "serverVersion": {
                    "version": "7.2.1",
                    "major": "7",
                    "revision": "4410",
                    "buildDate": "2024/03/05",
                    "serverName": args.name,
                },
                "network_ip": args.ip,
                "network_macaddress": interface_mac(args.interface),
                "network_sshd_port": "22",
                "network_dhcp": True,
                "network_mtu": 1500,
            },
        }
        s.sendto(json.dumps(reply).encode("utf-8"), sender)


if __name__ == "__main__":
    try:
        main()
    except KeyboardInterrupt:
        sys.exit(0)
