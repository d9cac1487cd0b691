#!/usr/bin/python3
# A bus that takes every connection and never answers (a hung daemon whose socket
# still accepts): silent_socket.py PATH prints "ready" once it listens.
import socket
import sys

s = socket.socket(socket.AF_UNIX)
s.bind(sys.argv[1])
s.listen(64)
print("ready", flush=True)
held = []
while True:
    held.append(s.accept()[0])
