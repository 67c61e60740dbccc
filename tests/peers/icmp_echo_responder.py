#!/usr/bin/env python3
"""Stand-in for a peer that answers ICMP echo requests wrongly, run inside a
test's own network namespace whose kernel echo is switched off
(net.ipv4.icmp_echo_ignore_all=1). Mode "flip" changes one data byte of the
reply, "short" drops the last data byte. Prints "ready" once it listens."""
import socket
import struct
import sys


def checksum(data):
    if len(data) % 2:
        data += b"\0"
    total = sum(struct.unpack("!%dH" % (len(data) // 2), data))
    while total >> 16:
        total = (total & 0xFFFF) + (total >> 16)
    return ~total & 0xFFFF


def main():
    mode = sys.argv[1] if len(sys.argv) > 1 else "flip"
    s = socket.socket(socket.AF_INET, socket.SOCK_RAW, socket.IPPROTO_ICMP)
    print("ready", flush=True)
    while True:
        packet, sender = s.recvfrom(65535)
        ip_length = (packet[0] & 0x0F) * 4
        icmp = packet[ip_length:]
        if len(icmp) < 8 or icmp[0] != 8:
            continue
        data = bytearray(icmp[8:])
        if mode == "flip" and data:
            data[len(data) // 2] ^= 0x01
        elif mode == "short" and data:
            data = data[:-1]
        header = bytes([0, 0, 0, 0]) + icmp[4:8]
        reply = header + bytes(data)
        reply = reply[:2] + struct.pack("!H", checksum(reply)) + reply[4:]
        s.sendto(reply, (sender[0], 0))


if __name__ == "__main__":
    try:
        main()
    except KeyboardInterrupt:
        sys.exit(0)
