#!/usr/bin/env python3
"""Loopback HTTPS services for the tests, run on the host (a Windows test starts it through Wine's
"start /unix").

  loopback_https.py certs FOLDER
      makes a test CA (ca.pem, ca.der) and a server certificate for 127.0.0.1 and localhost signed by it
      (server.pem, server.key) with the host's openssl, unless they exist.
  loopback_https.py git FOLDER ROOT USER PASSWORD
      a git smart-HTTP server (the host's git http-backend as CGI) for the repositories below ROOT,
      with basic authentication.
  loopback_https.py profile FOLDER
      the account profile service: "GET /api/userprofile?aid=..." answered by the account id (see
      PROFILES), every request line appended to FOLDER/requests.txt.

A service writes its port to FOLDER/<mode>.port once it listens and ends when FOLDER/<mode>.stop
appears (or after an hour)."""
import base64
import http.server
import os
import socketserver
import ssl
import subprocess
import sys
import threading
import time
import urllib.parse


def make_certs(folder):
    os.makedirs(folder, exist_ok=True)
    p = lambda name: os.path.join(folder, name)
    if os.path.exists(p("server.pem")):
        return
    run = lambda *args: subprocess.run(["openssl", *args], check=True, capture_output=True)
    run("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "30", "-subj", "/CN=Korvane Test CA",
        "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign",
        "-keyout", p("ca.key"), "-out", p("ca.pem"))
    run("x509", "-in", p("ca.pem"), "-outform", "DER", "-out", p("ca.der"))
    run("req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=127.0.0.1", "-keyout", p("server.key"),
        "-out", p("server.csr"))
    with open(p("server.ext"), "w") as f:
        # The address also as a DNS name: some TLS clients match only DNS names.
        f.write("subjectAltName=IP:127.0.0.1,DNS:127.0.0.1,DNS:localhost\nextendedKeyUsage=serverAuth\n"
                "basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature,keyEncipherment\n")
    run("x509", "-req", "-in", p("server.csr"), "-CA", p("ca.pem"), "-CAkey", p("ca.key"), "-CAcreateserial",
        "-days", "30", "-extfile", p("server.ext"), "-out", p("server.pem"))


def hexed(text):
    return "_" + text.encode().hex()


REPLY = ('{"adsk_name":"Anna Lind","adsk_username":"anna","adsk_email":"anna@example.com","adsk_userid":"%s",'
         '"adsk_ldap_enabled":false,"adsk_email_verified":true,"adsk_phone_number_verified":false,'
         '"adsk_company":"Lind, Berg & Co","projects":"/Team/Share/","workshare":"%s",'
         '"server_ver":"1.0","max_ver":"%s"}')

# account id -> (status, body, or None for an answer that never comes); a known user's id is the
# account id, as the stored account record requires.
PROFILES = {
    "anna": (200, REPLY % ("anna", hexed("127.0.0.1/c.git;"), "3.2.10.0")),
    "same": (200, REPLY % ("same", "", "3.2.1.15")),
    "nobody": (404, "unknown account"),
    "broken": (500, "internal error"),
    "garbled": (200, "<html>not a profile</html>"),
    "partial": (200, '{"adsk_name":"Anna"}'),
    "slow": None,
}


class Quiet(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def reply(self, status, body, headers=()):
        data = body.encode() if isinstance(body, str) else body
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)


class Profile(Quiet):
    def do_GET(self):
        with open(os.path.join(self.server.folder, "requests.txt"), "a") as f:
            f.write(self.requestline + "\n")
        url = urllib.parse.urlsplit(self.path)
        aid = urllib.parse.parse_qs(url.query).get("aid", [""])[0]
        answer = PROFILES.get(aid, (404, "unknown account")) if url.path == "/api/userprofile" else (404, "")
        if answer is None:
            time.sleep(60)
            return
        self.reply(answer[0], answer[1], [("Content-Type", "text/plain")])


class Git(Quiet):
    def body(self):
        if self.headers.get("Transfer-Encoding", "").lower() == "chunked":
            data = b""
            while True:
                raw = self.rfile.readline()
                while raw in (b"\r\n", b"\n"):  # blank lines between chunks are passed over
                    raw = self.rfile.readline()
                line = raw.strip().split(b";")[0]
                size = int(line, 16) if line else 0  # a client that stops early ends the body
                if size == 0:
                    self.rfile.readline()
                    return data
                data += self.rfile.read(size)
                self.rfile.readline()
        return self.rfile.read(int(self.headers.get("Content-Length") or 0))

    def authorised(self):
        expected = "Basic " + base64.b64encode(("%s:%s" % self.server.credentials).encode()).decode()
        return self.headers.get("Authorization") == expected

    def handle_git(self):
        with open(os.path.join(self.server.folder, "requests.txt"), "a") as f:
            f.write("%s %s %s %s\n" % (self.requestline, self.headers.get("Transfer-Encoding", ""),
                                        self.headers.get("Content-Length", ""),
                                        "auth" if self.headers.get("Authorization") else "-"))
        data = self.body() if self.command == "POST" else b""
        if not self.authorised():
            self.reply(401, "", [("WWW-Authenticate", 'Basic realm="korvane"')])
            return
        url = urllib.parse.urlsplit(self.path)
        env = dict(os.environ, GIT_PROJECT_ROOT=self.server.root, GIT_HTTP_EXPORT_ALL="1",
                   REMOTE_USER=self.server.credentials[0], REQUEST_METHOD=self.command,
                   PATH_INFO=urllib.parse.unquote(url.path), QUERY_STRING=url.query,
                   CONTENT_TYPE=self.headers.get("Content-Type", ""), CONTENT_LENGTH=str(len(data)),
                   GIT_PROTOCOL=self.headers.get("Git-Protocol", ""))
        out = subprocess.run(["git", "http-backend"], input=data, env=env, capture_output=True).stdout
        head, _, content = out.partition(b"\r\n\r\n")
        if not _:
            head, _, content = out.partition(b"\n\n")
        status, headers = 200, []
        for line in head.decode(errors="replace").splitlines():
            name, _, value = line.partition(":")
            if name.lower() == "status":
                status = int(value.split()[0])
            elif name:
                headers.append((name, value.strip()))
        self.reply(status, content, headers)

    do_GET = handle_git
    do_POST = handle_git


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


def serve(mode, folder, handler, **attributes):
    make_certs(folder)
    server = Server(("127.0.0.1", 0), handler)
    for name, value in attributes.items():
        setattr(server, name, value)
    server.folder = folder
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(os.path.join(folder, "server.pem"), os.path.join(folder, "server.key"))
    server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    with open(os.path.join(folder, mode + ".port.tmp"), "w") as f:
        f.write("%d\n" % server.server_address[1])
    os.replace(os.path.join(folder, mode + ".port.tmp"), os.path.join(folder, mode + ".port"))
    deadline = time.time() + 3600
    while time.time() < deadline and not os.path.exists(os.path.join(folder, mode + ".stop")):
        time.sleep(0.2)


def main(args):
    if args[0] == "certs":
        make_certs(args[1])
    elif args[0] == "git":
        serve("git", args[1], Git, root=args[2], credentials=(args[3], args[4]))
    elif args[0] == "profile":
        serve("profile", args[1], Profile)


if __name__ == "__main__":
    main(sys.argv[1:])
