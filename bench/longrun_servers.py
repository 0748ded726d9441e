#!/usr/bin/python3
"""The chat site and the mail relay that bench/longrun polls and mails, on 127.0.0.1.

    longrun_servers.py --friends NAME,NAME,... [--seed N] [--big-every N]

The chat page (/chat/index.html) changes at every request: the friends come and go (each one
online arrives and leaves at a pace of tens of minutes to hours of polls), strangers fill the
room, every --big-every-th answer lists a few thousand names, now and then the site answers 503
or a page without its presence line, and every answer sets a cookie of a new name.

The relay speaks just enough SMTP for libcurl. Lines on stdin switch what it does:
    relay accept     take every mail
    relay tempfail   answer MAIL with 451, as a busy relay does
    relay refuse     stop listening: connections are refused
    relay stall      accept connections and never say a word
    stats            prints "STATS <page requests> <pages without presence> <mails stored>"
Prints "READY <http port> <smtp port>" once both listen; ends when stdin closes.
"""
import argparse
import asyncio
import random
import sys


class ChatSite:
    def __init__(self, friends, seed, big_every):
        self.friends = friends
        self.random = random.Random(seed)
        self.big_every = big_every
        self.online = set()
        self.requests = 0
        self.failed = 0

    def room(self):
        r = self.random
        for name in self.friends:
            if name in self.online:
                if r.random() < 0.04:
                    self.online.discard(name)
            elif r.random() < 0.015:
                self.online.add(name)
        strangers = 3000 + r.randrange(1500) if self.requests % self.big_every == 0 \
            else 10 + r.randrange(50)
        people = ["guest%05d" % r.randrange(100000) for _ in range(strangers)]
        for name in self.online:
            people.insert(r.randrange(len(people) + 1), name)
        return people

    def answer(self):
        self.requests += 1
        n = self.requests
        cookies = ("Set-Cookie: visit%d=%08x; Path=/\r\n" % (n, self.random.getrandbits(32)) +
                   "Set-Cookie: session=%d; Path=/; Max-Age=3600\r\n" % n)
        if n % 211 == 0:
            self.failed += 1
            return b"503 Service Unavailable", cookies, b"busy, try later"
        if n % 307 == 0:
            self.failed += 1
            return b"200 OK", cookies, b"<html><body>The chat is down for maintenance</body></html>"
        people = self.room()
        line = " | ".join(people)
        body = ('<!DOCTYPE html>\n<html><head><meta charset="utf-8"><title>Chat</title></head>'
                '<body><table><tr><td><font face="Verdana" size="1">Online now: %d | %s'
                '</font></td></tr></table></body></html>\n' % (len(people), line))
        return b"200 OK", cookies, body.encode("utf-8")

    async def serve(self, reader, writer):
        try:
            while True:
                head = await reader.readuntil(b"\r\n\r\n")
                if not head.startswith(b"GET "):
                    break
                status, cookies, body = self.answer()
                writer.write(b"HTTP/1.1 " + status + b"\r\n" +
                             b"Content-Type: text/html; charset=utf-8\r\n" +
                             cookies.encode("ascii") +
                             b"Content-Length: %d\r\n\r\n" % len(body) + body)
                await writer.drain()
        except (asyncio.IncompleteReadError, ConnectionError):
            pass
        finally:
            writer.close()


class Relay:
    def __init__(self):
        self.mode = "accept"
        self.stored = 0
        self.server = None
        self.port = 0
        self.held = []

    async def listen(self):
        self.server = await asyncio.start_server(self.serve, "127.0.0.1", self.port,
                                                 reuse_address=True)
        self.port = self.server.sockets[0].getsockname()[1]

    async def switch(self, mode):
        if mode == self.mode:
            return
        if self.mode == "refuse":
            await self.listen()
        elif mode == "refuse":
            self.server.close()
            await self.server.wait_closed()
        self.mode = mode

    async def serve(self, reader, writer):
        if self.mode == "stall":
            # Held open and silent until the client gives up.
            try:
                await reader.read()
            except ConnectionError:
                pass
            writer.close()
            return
        try:
            writer.write(b"220 relay.test ESMTP\r\n")
            while True:
                line = await reader.readline()
                if not line:
                    break
                verb = line[:4].upper()
                if verb in (b"EHLO", b"HELO"):
                    writer.write(b"250-relay.test\r\n250 8BITMIME\r\n")
                elif verb == b"MAIL":
                    writer.write(b"451 4.3.2 Try again later\r\n" if self.mode == "tempfail"
                                 else b"250 OK\r\n")
                elif verb == b"RCPT":
                    writer.write(b"250 OK\r\n")
                elif verb == b"DATA":
                    writer.write(b"354 End data with <CR><LF>.<CR><LF>\r\n")
                    await reader.readuntil(b"\r\n.\r\n")
                    self.stored += 1
                    writer.write(b"250 Stored\r\n")
                elif verb == b"QUIT":
                    writer.write(b"221 Bye\r\n")
                    await writer.drain()
                    break
                else:
                    writer.write(b"250 OK\r\n")
                await writer.drain()
        except (asyncio.IncompleteReadError, asyncio.LimitOverrunError, ConnectionError):
            pass
        writer.close()


async def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--friends", required=True)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--big-every", type=int, default=97)
    args = parser.parse_args()
    site = ChatSite([f for f in args.friends.split(",") if f], args.seed, args.big_every)
    http = await asyncio.start_server(site.serve, "127.0.0.1", 0, limit=1 << 20)
    relay = Relay()
    await relay.listen()
    print("READY %d %d" % (http.sockets[0].getsockname()[1], relay.port), flush=True)

    loop = asyncio.get_running_loop()
    commands = asyncio.StreamReader()
    await loop.connect_read_pipe(lambda: asyncio.StreamReaderProtocol(commands), sys.stdin)
    while True:
        words = (await commands.readline()).decode().split()
        if not words:
            if commands.at_eof():
                break
            continue
        if words[0] == "relay" and len(words) == 2:
            await relay.switch(words[1])
        elif words[0] == "stats":
            print("STATS %d %d %d" % (site.requests, site.failed, relay.stored), flush=True)


if __name__ == "__main__":
    asyncio.run(main())
