#!/usr/bin/env python3
"""Serves a directory over HTTP/1.1 on 127.0.0.1 for the benchmarks, like a nearby repository.

Requests are answered concurrently (a thread per connection) with keep-alive; with --delay-ms
every answer waits that long first (a remote repository's round trip). The server counts the
requests and the connections they came on; GET /__stats answers "requests N connections M"
(neither counted itself).

usage: repo_server.py ROOT PORT [--delay-ms N]
"""
import argparse
import http.server
import os
import threading
import time


class Counters:
    def __init__(self):
        self.lock = threading.Lock()
        self.requests = 0
        self.connections = 0


def make_handler(root, delay, counters):
    class Handler(http.server.SimpleHTTPRequestHandler):
        protocol_version = "HTTP/1.1"
        # Headers and body go out in separate writes: without this, every answer on a kept
        # connection would wait for the client's delayed acknowledgement.
        disable_nagle_algorithm = True

        def __init__(self, *args, **kwargs):
            super().__init__(*args, directory=root, **kwargs)

        def do_GET(self):
            if self.path == "/__stats":
                with counters.lock:
                    body = ("requests %d connections %d\n" %
                            (counters.requests, counters.connections)).encode()
                self.send_response(200)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)
                return
            with counters.lock:
                counters.requests += 1
                # A handler serves one connection; it is counted at its first request.
                if not getattr(self, "counted", False):
                    self.counted = True
                    counters.connections += 1
            if delay > 0:
                time.sleep(delay)
            path = self.translate_path(self.path)
            if not os.path.isfile(path):
                self.send_response(404)
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            super().do_GET()

        def log_message(self, format, *args):
            pass

    return Handler


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("root")
    parser.add_argument("port", type=int)
    parser.add_argument("--delay-ms", type=float, default=0)
    args = parser.parse_args()
    counters = Counters()
    handler = make_handler(os.path.abspath(args.root), args.delay_ms / 1000.0, counters)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", args.port), handler)
    server.daemon_threads = True
    server.serve_forever()


if __name__ == "__main__":
    main()
