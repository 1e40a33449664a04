#!/usr/bin/env python3
"""A mail server on loopback for the e-mail tests.

Every accepted message is saved in the folder as <n>.json with what a reader
of it sees: sender, recipients, decoded subject and HTML body, whether TLS
was on and which login was used. Prints "PORT <n>" once it listens and runs
until its standard input closes.
"""
import argparse
import email
import email.policy
import json
import logging
import os
import socket
import ssl
import sys

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Handler:
    def __init__(self, folder):
        self.folder = folder
        self.count = 0

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if "refuse" in address:
            return "550 5.1.1 No such user"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        message = email.message_from_bytes(envelope.original_content, policy=email.policy.default)
        body = message.get_body(("html", "plain"))
        record = {
            "from": envelope.mail_from,
            "to": envelope.rcpt_tos,
            "subject": str(message["subject"]),
            "to_header": str(message["to"]),
            "content_type": message.get_content_type(),
            "charset": body.get_content_charset() if body else "",
            "transfer_encoding": str(message["content-transfer-encoding"]),
            "html": body.get_content() if body else "",
            "tls": server.transport.get_extra_info("ssl_object") is not None,
            "login": session.auth_data.login.decode() if session.auth_data else None,
            "max_line": max(len(line) for line in envelope.original_content.split(b"\r\n")),
        }
        self.count += 1
        path = os.path.join(self.folder, "%d.json" % self.count)
        with open(path + ".tmp", "w", encoding="utf-8") as out:
            json.dump(record, out, ensure_ascii=False)
        os.replace(path + ".tmp", path)
        return "250 Message accepted"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--folder", required=True)
    parser.add_argument("--mode", choices=["plain", "starttls", "tls"], default="starttls")
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--user", default="")
    parser.add_argument("--password", default="")
    args = parser.parse_args()
    logging.getLogger("mail.log").setLevel(logging.ERROR)

    def authenticator(server, session, envelope, mechanism, auth_data):
        login = auth_data.login.decode()
        # Every login the server is shown, also a refused one.
        with open(os.path.join(args.folder, "logins.txt"), "a", encoding="utf-8") as out:
            out.write(login + "\n")
        ok = login == args.user and auth_data.password.decode() == args.password
        return AuthResult(success=ok, auth_data=auth_data)

    context = None
    if args.mode != "plain":
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)

    kwargs = dict(hostname="127.0.0.1", port=free_port(), authenticator=authenticator)
    if args.mode == "starttls":
        kwargs.update(tls_context=context, require_starttls=True, auth_require_tls=True)
    elif args.mode == "tls":
        kwargs.update(ssl_context=context, auth_require_tls=False)
    else:
        kwargs.update(auth_require_tls=False)
    controller = Controller(Handler(args.folder), **kwargs)
    controller.start()
    print("PORT %d" % controller.port, flush=True)
    sys.stdin.read()
    controller.stop()


if __name__ == "__main__":
    main()
