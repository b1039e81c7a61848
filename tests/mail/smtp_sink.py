"""A local SMTP sink for the mail tests, on a loopback port of its own.

usage: smtp_sink.py FOLDER LOGIN PASSWORD [CERT KEY]

With a certificate and key the sink offers STARTTLS, requires it before any other command and offers
AUTH only over TLS; without them it offers no STARTTLS and offers AUTH on the plain connection (the
kind of server a careless client would send its credentials to).

It writes one line per event to standard output, flushed at once, each before the sink answers the
client, so a test that reads the line after its client finished sees every event of that exchange:
  LISTENING <port>
  EHLO <tls 0|1>
  AUTH <tls 0|1> <login> <accepted 0|1>
  MAIL <tls 0|1> <file>       the message as received (its bytes) in FOLDER/mail-<n>.eml, and what a
                              mail reader makes of it in FOLDER/mail-<n>.json: the envelope ("from",
                              "to"), the decoded headers ("headers"), "content_type", "charset" and
                              the decoded "body" (without the last line's line end)
  HOLDING / RELEASED           the answer to a line "HOLD" / "RELEASE" on standard input: while held,
                              a client's EHLO is reported and then left unanswered until the release
It stops when its standard input closes.
"""

import asyncio
import email
import email.policy
import json
import logging
import os
import ssl
import warnings
import sys

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword

# The sink without TLS offers AUTH on purpose; the server's own notices about it are not news.
warnings.simplefilter("ignore")
logging.getLogger("mail.log").setLevel(logging.ERROR)


def say(line):
    sys.stdout.write(line + "\n")
    sys.stdout.flush()


class Sink:
    def __init__(self, folder):
        self.folder = folder
        self.count = 0
        self.released = asyncio.Event()
        self.released.set()

    async def handle_EHLO(self, server, session, envelope, hostname, responses):
        session.host_name = hostname
        say("EHLO %d" % (1 if session.ssl is not None else 0))
        await self.released.wait()
        return responses

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        base = os.path.join(self.folder, "mail-%d" % self.count)
        raw = envelope.original_content or envelope.content
        parsed = email.message_from_bytes(raw, policy=email.policy.default)
        body = parsed.get_payload(decode=True) or b""
        if body.endswith(b"\r\n"):
            body = body[:-2]  # the line end of the last line belongs to the message, not to the text
        seen = {
            "from": envelope.mail_from,
            "to": envelope.rcpt_tos,
            "headers": {k: str(v) for k, v in parsed.items()},
            "content_type": parsed.get_content_type(),
            "charset": parsed.get_content_charset() or "",
            "body": body.decode(parsed.get_content_charset() or "ascii", "replace"),
        }
        with open(base + ".json.tmp", "w") as f:
            json.dump(seen, f)
        os.replace(base + ".json.tmp", base + ".json")
        with open(base + ".eml.tmp", "wb") as f:
            f.write(raw)
        os.replace(base + ".eml.tmp", base + ".eml")
        say("MAIL %d %s" % (1 if session.ssl is not None else 0, base + ".eml"))
        return "250 OK"


def main():
    folder, login, password = sys.argv[1], sys.argv[2], sys.argv[3]
    tls = None
    if len(sys.argv) > 5:
        tls = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        tls.load_cert_chain(sys.argv[4], sys.argv[5])

    def authenticate(server, session, envelope, mechanism, auth_data):
        ok = isinstance(auth_data, LoginPassword) and auth_data.login == login.encode() and \
            auth_data.password == password.encode()
        name = auth_data.login.decode("utf-8", "replace") if isinstance(auth_data, LoginPassword) else "?"
        say("AUTH %d %s %d" % (1 if session.ssl is not None else 0, name, 1 if ok else 0))
        return AuthResult(success=ok, handled=False)

    loop = asyncio.new_event_loop()
    asyncio.set_event_loop(loop)
    handler = Sink(folder)

    def factory():
        return SMTP(handler, hostname="localhost", ident="mail test sink", tls_context=tls,
                    require_starttls=tls is not None, auth_required=True, auth_require_tls=tls is not None,
                    authenticator=authenticate)

    server = loop.run_until_complete(loop.create_server(factory, host="127.0.0.1", port=0))
    say("LISTENING %d" % server.sockets[0].getsockname()[1])

    stdin_closed = loop.create_future()

    commands = b""

    def on_stdin():
        nonlocal commands
        data = os.read(sys.stdin.fileno(), 4096)
        if not data:
            if not stdin_closed.done():
                stdin_closed.set_result(True)
            return
        commands += data
        while b"\n" in commands:
            line, commands = commands.split(b"\n", 1)
            if line == b"HOLD":
                handler.released.clear()
                say("HOLDING")
            elif line == b"RELEASE":
                handler.released.set()
                say("RELEASED")

    loop.add_reader(sys.stdin.fileno(), on_stdin)
    loop.run_until_complete(stdin_closed)
    server.close()
    loop.run_until_complete(server.wait_closed())


if __name__ == "__main__":
    main()
