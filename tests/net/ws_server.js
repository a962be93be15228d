// WebSocket test server for the network transport tests, on loopback only.
// Usage: node ws_server.js [--cert FILE --key FILE]
// Prints "LISTENING <port>" once ready and ends when its standard input closes.
// It echoes every text and binary message with the same type; a few text
// commands make it do other things:
//   "close <code> <reason>"  closes the connection with that status and reason
//   "ping <payload>"         sends a ping with that payload
//   "path"                   answers with the request path and query
//   "big <n>"                sends one binary message of n bytes (byte i = i & 255)
//   "flood <n>"              sends n empty text messages at once, then the text "done"
'use strict';

const fs = require('fs');
const http = require('http');
const https = require('https');
const { WebSocketServer } = require('ws');

const args = process.argv.slice(2);
const option = (name) => {
  const at = args.indexOf(name);
  return at >= 0 ? args[at + 1] : undefined;
};

const cert = option('--cert');
const key = option('--key');
const server = cert
  ? https.createServer({ cert: fs.readFileSync(cert), key: fs.readFileSync(key) })
  : http.createServer();
const wss = new WebSocketServer({ server, maxPayload: 4 * 1024 * 1024 });

wss.on('connection', (socket, request) => {
  socket.on('message', (data, isBinary) => {
    if (!isBinary) {
      const text = data.toString('utf8');
      const [command, ...rest] = text.split(' ');
      if (command === 'close') {
        socket.close(Number(rest[0]), rest.slice(1).join(' '));
        return;
      }
      if (command === 'ping') {
        socket.ping(Buffer.from(rest.join(' ')));
        return;
      }
      if (command === 'path') {
        socket.send(request.url, { binary: false });
        return;
      }
      if (command === 'flood') {
        for (let i = 0; i < Number(rest[0]); i++) socket.send('', { binary: false });
        socket.send('done', { binary: false });
        return;
      }
      if (command === 'big') {
        const n = Number(rest[0]);
        const out = Buffer.alloc(n);
        for (let i = 0; i < n; i++) out[i] = i & 255;
        socket.send(out, { binary: true });
        return;
      }
    }
    socket.send(data, { binary: isBinary });
  });
  socket.on('error', () => {});
});

server.listen(0, '127.0.0.1', () => {
  process.stdout.write(`LISTENING ${server.address().port}\n`);
});

process.stdin.on('end', () => process.exit(0));
process.stdin.on('error', () => process.exit(0));
process.stdin.resume();
