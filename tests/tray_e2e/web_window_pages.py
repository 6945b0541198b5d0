#!/usr/bin/env python3
"""The small pages the web-window end-to-end test shows, on loopback. Standard library only.
usage: web_window_pages.py ADDRESS PORT"""
import base64, http.server, sys

DATA_FILE = b'{"flows": [1, 2, 3]}'
BLOB_FILE = "notes from the page"

PAGES = {
    "/": """<html><title>Files</title><body><h1>Files</h1>
<p><a id="link" href="/download">Download as a link</a></p>
<p><a id="data" download="flows.json" href="data:application/json;base64,%s">Export as data: URL</a></p>
<p><button id="blob" onclick="const a = document.createElement('a');
 a.href = window.URL.createObjectURL(new Blob(['%s'], {type: 'text/plain'})); a.download = 'notes.txt';
 document.body.appendChild(a); a.click();">Export as blob:</button></p>
<p><button id="same" onclick="window.open('/inside')">Open editor</button>
<button id="blank-same" onclick="window.open('').location.href = '/inside'">Open blank, then editor</button>
<button id="blank" onclick="window.open('')">Open blank</button></p>
<p><a id="unsaved" href="/unsaved">Editor with unsaved work</a></p>
</body></html>""" % (base64.b64encode(DATA_FILE).decode(), BLOB_FILE),
    "/inside": "<html><title>Inside</title><body><h1>Inside</h1></body></html>",
    "/unsaved": """<html><title>Unsaved</title><body><h1>Unsaved draft</h1><textarea id="edit"></textarea>
<script>addEventListener('beforeunload', e => { e.preventDefault(); e.returnValue = 'x'; });</script></body></html>""",
}


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        if self.path == "/download":
            body, extra = b"data", [("Content-Disposition", 'attachment; filename="sample.bin"')]
            kind = "application/octet-stream"
        elif self.path in PAGES:
            body, extra, kind = PAGES[self.path].encode(), [], "text/html; charset=utf-8"
        else:
            self.send_error(404)
            return
        self.send_response(200)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        for name, value in extra:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


http.server.ThreadingHTTPServer((sys.argv[1], int(sys.argv[2])), Handler).serve_forever()
