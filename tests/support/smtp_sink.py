#!/usr/bin/python3
"""An SMTP server on 127.0.0.1 for tests, built on aiosmtpd.

Every accepted message is written to OUTDIR/NNN.json with the greeting name, the envelope, the
raw message and its parsed subject, body and headers. Modes:
  accept       accept every message
  reject-rcpt  answer RCPT with 550
  starttls     accept every message, offering STARTTLS (a throwaway self-signed certificate)
  require-tls  the same, refusing mail before STARTTLS, as a strict relay does
  broken-tls   offers STARTTLS and agrees to it, then breaks the handshake (as a relay that speaks
               only an old TLS version does to a current client); mail in clear is accepted
  stall        accept connections and never say a word; prints "CONNECTED" for each
  --delay S makes every reply to EHLO, MAIL and RCPT come S seconds late; --dot-delay S makes the
  reply to the final "." come S seconds late, after the message was stored.
Prints "READY <port>" once it listens; runs until killed.

With --control PORT (0: any), it starts sinks for programs that cannot start one themselves (the
Windows tests under Wine): it prints "CONTROL <port>"; on each connection to that port, a line
"START <mode> <port> <delay> <dot-delay>" starts a sink whose output lines follow on the
connection; "MESSAGES" answers "MESSAGES <length>" and that many bytes of the accepted messages
as a JSON array; closing the connection stops the sink.
"""
import argparse
import asyncio
import email
import glob
import shutil
import tempfile
import email.policy
import json
import os
import socket
import sys
import threading
import time


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Sink:
    def __init__(self, outdir, mode, delay, dot_delay):
        self.outdir = outdir
        self.mode = mode
        self.delay = delay
        self.dot_delay = dot_delay
        self.count = 0

    async def handle_EHLO(self, server, session, envelope, hostname, responses):
        await asyncio.sleep(self.delay)
        session.host_name = hostname
        return responses

    async def handle_MAIL(self, server, session, envelope, address, mail_options):
        await asyncio.sleep(self.delay)
        envelope.mail_from = address
        envelope.mail_options.extend(mail_options)
        return "250 OK"

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        await asyncio.sleep(self.delay)
        if self.mode == "reject-rcpt":
            print("REFUSED", flush=True)
            return "550 5.1.1 Mailbox unavailable"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        raw = envelope.original_content or envelope.content
        message = email.message_from_bytes(raw, policy=email.policy.default)
        body = message.get_body(preferencelist=("plain",))
        record = {
            "helo": session.host_name,
            "from": envelope.mail_from,
            "to": envelope.rcpt_tos,
            "raw": raw.decode("latin-1"),
            "subject": str(message["subject"]),
            "body": body.get_content() if body is not None else None,
            "headers": [[k, str(v)] for k, v in message.items()],
            "defects": [str(d) for d in message.defects],
            "tls": session.ssl is not None,
        }
        self.count += 1
        path = os.path.join(self.outdir, "%03d.json" % self.count)
        with open(path + ".part", "w") as f:
            json.dump(record, f)
        os.replace(path + ".part", path)
        await asyncio.sleep(self.dot_delay)
        return "250 Message accepted"


def stall(port):
    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", port))
    listener.listen(16)
    print("READY %d" % port, flush=True)
    held = []
    while True:
        connection, _ = listener.accept()
        held.append(connection)
        print("CONNECTED", flush=True)


def throwaway_tls(folder):
    """A TLS context with a self-signed certificate made for this run alone."""
    import ssl
    import subprocess
    key = os.path.join(folder, "relay.key")
    cert = os.path.join(folder, "relay.crt")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1",
                    "-subj", "/CN=relay.test", "-keyout", key, "-out", cert],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(cert, key)
    return context


def read_messages(outdir):
    records = []
    for path in sorted(glob.glob(os.path.join(outdir, "*.json"))):
        with open(path) as f:
            records.append(json.load(f))
    return records


async def serve_control(reader, writer):
    words = (await reader.readline()).decode().split()
    if len(words) != 5 or words[0] != "START":
        writer.close()
        return
    outdir = tempfile.mkdtemp(prefix="tavik-smtp-")
    sink = await asyncio.create_subprocess_exec(
        sys.executable, os.path.abspath(__file__), "--outdir", outdir, "--mode", words[1],
        "--port", words[2], "--delay", words[3], "--dot-delay", words[4],
        stdout=asyncio.subprocess.PIPE)

    async def relay():
        async for line in sink.stdout:
            writer.write(line)
            await writer.drain()

    relaying = asyncio.create_task(relay())
    try:
        while True:
            command = await reader.readline()
            if not command:
                break
            if command.strip() == b"MESSAGES":
                data = json.dumps(read_messages(outdir)).encode()
                writer.write(b"MESSAGES %d\n" % len(data) + data)
                await writer.drain()
    except ConnectionError:
        pass
    finally:
        sink.kill()
        await sink.wait()
        relaying.cancel()
        shutil.rmtree(outdir, ignore_errors=True)
        writer.close()


async def control(port):
    server = await asyncio.start_server(serve_control, "127.0.0.1", port)
    print("CONTROL %d" % server.sockets[0].getsockname()[1], flush=True)
    async with server:
        await server.serve_forever()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--control", type=int)
    parser.add_argument("--outdir")
    parser.add_argument("--mode", default="accept",
                        choices=["accept", "reject-rcpt", "starttls", "require-tls", "broken-tls",
                                 "stall"])
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--delay", type=float, default=0)
    parser.add_argument("--dot-delay", type=float, default=0)
    args = parser.parse_args()
    if args.control is not None:
        asyncio.run(control(args.control))
        return
    port = args.port or free_port()
    if args.mode == "stall":
        stall(port)
        return

    from aiosmtpd.controller import Controller
    from aiosmtpd.smtp import SMTP
    tls = {}
    if args.mode in ("starttls", "require-tls", "broken-tls"):
        tls = {"tls_context": throwaway_tls(args.outdir),
               "require_starttls": args.mode == "require-tls"}

    class BrokenHandshake(SMTP):
        async def smtp_STARTTLS(self, arg):
            await self.push("220 Ready to start TLS")
            # No TLS follows: what the client reads as the server's hello is not one.
            self.transport.write(b"\x15\x03\x01\x00\x02\x02\x46")
            self.transport.close()

    class BrokenTlsController(Controller):
        def factory(self):
            return BrokenHandshake(self.handler, **self.SMTP_kwargs)

    controller_class = BrokenTlsController if args.mode == "broken-tls" else Controller
    controller = controller_class(
        Sink(args.outdir, args.mode, args.delay, args.dot_delay), hostname="127.0.0.1", port=port,
        # The server's own idle time-out must outlast the delays it is asked to make.
        timeout=600, **tls)
    controller.start()
    print("READY %d" % port, flush=True)
    try:
        while True:
            time.sleep(3600)
    finally:
        controller.stop()


if __name__ == "__main__":
    main()
