#!/usr/bin/env python3
"""Times `tarnwick inspect` on a module whose POM lists N repositories that all stall: each
accepts the connection, reads the request and never answers. Every request runs into the
15-second limit; three of them give a server up. Prints the wall time and what the servers were
asked.

    python3 bench/stalling_repos.py build/tarnwick [N=20] [DEPENDENCIES=3]
"""
import os
import socket
import subprocess
import sys
import tempfile
import threading
import time

binary = sys.argv[1]
count = int(sys.argv[2]) if len(sys.argv) > 2 else 20
deps = int(sys.argv[3]) if len(sys.argv) > 3 else 3

requests = {}
lock = threading.Lock()
stop = threading.Event()


def serve(listener, port):
    listener.settimeout(0.2)
    held = []
    while not stop.is_set():
        try:
            conn, _ = listener.accept()
        except socket.timeout:
            continue
        conn.settimeout(0.2)
        data = b""
        while b"\r\n\r\n" not in data and not stop.is_set():
            try:
                chunk = conn.recv(4096)
            except socket.timeout:
                continue
            if not chunk:
                break
            data += chunk
        line = data.split(b"\r\n", 1)[0].decode(errors="replace")
        with lock:
            requests.setdefault(port, []).append(line)
        held.append(conn)  # never answered
    for conn in held:
        conn.close()


listeners = []
for _ in range(count):
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    s.listen(64)
    listeners.append(s)
threads = [threading.Thread(target=serve, args=(s, s.getsockname()[1]), daemon=True)
           for s in listeners]
for t in threads:
    t.start()

with tempfile.TemporaryDirectory() as work:
    home = os.path.join(work, "home")
    os.makedirs(os.path.join(home, ".m2"))
    with open(os.path.join(home, ".m2", "settings.xml"), "w") as f:
        f.write("<settings><localRepository>%s/m2</localRepository></settings>" % work)
    proj = os.path.join(work, "proj")
    os.makedirs(proj)
    repos = "".join(
        "<repository><id>stall%d</id><url>http://127.0.0.1:%d/</url></repository>"
        % (i, s.getsockname()[1]) for i, s in enumerate(listeners))
    dependencies = "".join(
        "<dependency><groupId>org.stall</groupId><artifactId>d%d</artifactId>"
        "<version>1.0</version></dependency>" % i for i in range(deps))
    with open(os.path.join(proj, "pom.xml"), "w") as f:
        # central is mirrored to the first stalling server too
        f.write("<project><modelVersion>4.0.0</modelVersion><groupId>org.stall</groupId>"
                "<artifactId>m</artifactId><version>1.0</version><repositories>%s"
                "<repository><id>central</id><url>http://127.0.0.1:%d/</url></repository>"
                "</repositories><dependencies>%s</dependencies></project>"
                % (repos, listeners[0].getsockname()[1], dependencies))
    env = dict(os.environ, HOME=home)
    for name in ("http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy"):
        env.pop(name, None)
    start = time.monotonic()
    run = subprocess.run([binary, "inspect", "--dir", proj, "--output-file",
                          os.path.join(work, "out.json")], env=env, capture_output=True,
                         text=True)
    elapsed = time.monotonic() - start
    stop.set()
    out = open(os.path.join(work, "out.json")).read() if os.path.exists(
        os.path.join(work, "out.json")) else ""
    missing = out.count('"Present":"MISSING"')
    most = max((len(v) for v in requests.values()), default=0)
    total = sum(len(v) for v in requests.values())
    print("%d stalling repositories, %d dependencies: exit %d, %.1f s wall, %d requests "
          "(at most %d to one server), %d components MISSING"
          % (count, deps, run.returncode, elapsed, total, most, missing))
