#!/usr/bin/env python3
"""A scripted web server on 127.0.0.1 for the faults a static server cannot show.

Usage: fault-server.py --plan PLAN.json --log LOG --port-file FILE [--cert PEM --key KEY]

It listens on a free loopback port (written to the port file once it accepts connections), over
TLS when a certificate is given, and answers each request from the plan: a JSON object from a
path to a list of answers, the n-th request for that path taking the n-th answer (the last one
repeats), so answers can change between attempts. An answer is an object with any of:
  status       HTTP status (default 200)
  file         a file whose bytes are the body; a Range request gets 206 and the rest
  body         the body as text (instead of a file)
  headers      extra headers, name to value
  ignoreRange  answer a Range request with 200 and the whole body
  rangeStart   answer a Range request with 206 from this offset instead of the asked one
  cutAfter     send only this many bytes of the body, then close the connection
  reset        close with a TCP reset (after cutAfter bytes when both are given)
  stallSeconds after the head (and cutAfter bytes), send nothing for this long, then close
Each request is appended to the log as one JSON line {"path", "range"}. It stops on SIGTERM or
SIGKILL, and by itself after --lifetime seconds (default 300), so a test never leaves it behind.
"""
import argparse
import http.server
import json
import os
import re
import signal
import socket
import ssl
import struct
import sys
import threading
import time


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--plan", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--lifetime", type=float, default=300.0)
    args = parser.parse_args()

    with open(args.plan, encoding="utf-8") as f:
        plan = json.load(f)
    counts = {}
    lock = threading.Lock()
    log = open(args.log, "a", encoding="utf-8")

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *unused):
            pass

        def do_GET(self):
            path = self.path.split("?", 1)[0]
            asked = self.headers.get("Range")
            with lock:
                log.write(json.dumps({"path": path, "range": asked}) + "\n")
                log.flush()
                answers = plan.get(path)
                n = counts.get(path, 0)
                counts[path] = n + 1
            if not answers:
                self.answer_plain(404, b"not in the plan\n")
                return
            self.answer(answers[min(n, len(answers) - 1)], asked)

        def answer_plain(self, status, body):
            self.send_response(status)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def answer(self, plan_answer, asked):
            if plan_answer.get("reset") and "cutAfter" not in plan_answer:
                self.reset()
                return
            status = plan_answer.get("status", 200)
            if "file" in plan_answer:
                with open(plan_answer["file"], "rb") as f:
                    body = f.read()
            else:
                body = plan_answer.get("body", "").encode("utf-8")
            headers = dict(plan_answer.get("headers", {}))
            total = len(body)
            match = re.fullmatch(r"bytes=(\d+)-", asked or "")
            if status == 200 and match and not plan_answer.get("ignoreRange"):
                start = int(plan_answer.get("rangeStart", match.group(1)))
                if start >= total:
                    self.answer_plain(416, b"")
                    return
                status = 206
                headers["Content-Range"] = "bytes %d-%d/%d" % (start, total - 1, total)
                body = body[start:]
            self.send_response(status)
            for name, value in headers.items():
                self.send_header(name, value)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            sent = body[: plan_answer["cutAfter"]] if "cutAfter" in plan_answer else body
            self.wfile.write(sent)
            self.wfile.flush()
            if plan_answer.get("stallSeconds"):
                time.sleep(plan_answer["stallSeconds"])
            if plan_answer.get("reset"):
                # A reset throws away what the client has not read yet: give it the bytes first.
                time.sleep(0.3)
                self.reset()
            elif "cutAfter" in plan_answer or plan_answer.get("stallSeconds"):
                self.close_connection = True
                self.connection.shutdown(socket.SHUT_RDWR)

        def reset(self):
            # SO_LINGER with a zero timeout makes close() send a reset instead of a FIN.
            raw = self.connection
            raw.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            self.close_connection = True
            raw.close()

    class Server(http.server.ThreadingHTTPServer):
        daemon_threads = True
        allow_reuse_address = True

        def handle_error(self, request, client_address):
            pass

    server = Server(("127.0.0.1", 0), Handler)
    if args.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    port = server.server_address[1]
    with open(args.port_file + ".tmp", "w", encoding="utf-8") as f:
        f.write(str(port))
    os.replace(args.port_file + ".tmp", args.port_file)

    signal.signal(signal.SIGTERM, lambda *unused: os._exit(0))
    threading.Timer(args.lifetime, lambda: os._exit(0)).start()
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
