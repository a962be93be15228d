// Rooms-server stand-in for the online link tests, written from what the client
// expects. Usage: node rooms_server.js [--host ADDRESS] [--grace SECONDS] [--cert FILE --key FILE]
// Prints "LISTENING <port>" once ready and ends when its standard input closes.
//
// Request targets: /v1/create?proto&app&game&settings, /v1/join/<code>?proto&app&game,
// /v1/resume/<code>?proto&app&game&token. A room has a host and at most one guest.
// Text "ping" gets "pong", "bye" leaves the room; JSON {"t":"settings"} from the host is
// kept and passed on; binary messages go to the other member in order while it is connected.
// A member whose connection breaks is away for the grace period, then gone.
//
// Commands on standard input, one a line (<who> is host or guest):
//   drop <code> <who>          breaks that member's connection
//   silent <code> <who>        stops answering and relaying for that member (until it reconnects)
//   error <code> <who> <text>  sends {"t":"error"} with the reason and closes
//   closed <code> <text>       sends {"t":"closed"} to both members and ends the room
//   refuse-tokens              every resume from now on is refused
//   garble <code> <who>        sends a text that is not JSON
//   stats <code>               prints "STATS <code> <binary messages relayed> <sockets opened>"
'use strict';

const fs = require('fs');
const http = require('http');
const https = require('https');
const crypto = require('crypto');
const readline = require('readline');
const { WebSocketServer } = require('ws');

const args = process.argv.slice(2);
const option = (name, fallback) => {
  const at = args.indexOf(name);
  return at >= 0 ? args[at + 1] : fallback;
};
const cert = option('--cert');
const key = option('--key');
const grace = Number(option('--grace', '30'));
const host = option('--host', '127.0.0.1');

const kAlphabet = '23456789ABCDEFGHJKLMNPQRSTUVWXYZ';
const rooms = new Map();
let refuseTokens = false;

const newCode = () => {
  for (;;) {
    let code = '';
    for (let i = 0; i < 4; i++) code += kAlphabet[crypto.randomInt(kAlphabet.length)];
    if (!rooms.has(code)) return code;
  }
};

const sendJson = (socket, object) => {
  if (socket && socket.readyState === 1) socket.send(JSON.stringify(object));
};
const refuse = (socket, reason) => {
  sendJson(socket, { t: 'error', reason });
  socket.close(1000);
};

const other = (who) => (who === 'host' ? 'guest' : 'host');

const peerState = (member) => (!member ? '' : member.socket ? 'here' : 'away');

function welcome(room, who) {
  const member = room[who];
  sendJson(member.socket, {
    t: 'welcome', role: who, token: member.token, code: room.code, grace: String(grace),
    peer: peerState(room[other(who)]), settings_gen: String(room.gen), settings: room.settings,
  });
}

function leave(room, who, reason) {
  const member = room[who];
  if (!member) return;
  clearTimeout(member.timer);
  room[who] = null;
  if (member.socket) member.socket.close(1000);
  if (who === 'host') {
    const guest = room.guest;
    if (guest) sendJson(guest.socket, { t: 'peer', state: 'left', reason });
    rooms.delete(room.code);
    if (guest) clearTimeout(guest.timer);
  } else if (room.host) {
    sendJson(room.host.socket, { t: 'peer', state: 'left', reason });
  }
}

function attach(room, who, socket) {
  const member = room[who];
  const wasAway = member.socket === null;
  if (member.socket && member.socket !== socket) {
    member.socket.removeAllListeners('close');
    member.socket.terminate();
  }
  clearTimeout(member.timer);
  member.socket = socket;
  member.silent = false;
  room.sockets += 1;
  welcome(room, who);
  const peer = room[other(who)];
  if (peer) sendJson(peer.socket, { t: 'peer', state: member.fresh ? 'joined' : wasAway ? 'back' : 'back' });
  member.fresh = false;

  socket.on('message', (data, isBinary) => {
    if (room[who] !== member || member.socket !== socket || member.silent) return;
    if (isBinary) {
      const to = room[other(who)];
      if (to && to.socket && !to.silent) {
        room.relayed += 1;
        to.socket.send(data, { binary: true });
      }
      return;
    }
    const text = data.toString('utf8');
    if (text === 'ping') { socket.send('pong'); return; }
    if (text === 'bye') { leave(room, who, who === 'host' ? 'Your friend closed the room.' : 'Your friend left.'); return; }
    let message;
    try { message = JSON.parse(text); } catch (e) { return; }
    if (message && message.t === 'settings' && who === 'host' && Number(message.gen) > room.gen) {
      room.gen = Number(message.gen);
      room.settings = String(message.data || '');
      if (room.guest) sendJson(room.guest.socket, { t: 'settings', gen: String(room.gen), data: room.settings });
    }
  });
  socket.on('close', () => {
    if (room[who] !== member || member.socket !== socket) return;
    member.socket = null;
    const peer2 = room[other(who)];
    if (peer2) sendJson(peer2.socket, { t: 'peer', state: 'away' });
    member.timer = setTimeout(() => leave(room, who, 'Your friend\'s connection was lost.'), grace * 1000);
  });
}

function connection(socket, request) {
  socket.on('error', () => {});
  const url = new URL(request.url, 'http://stand-in');
  const query = url.searchParams;
  const parts = url.pathname.split('/').filter((p) => p);
  if (parts[0] !== 'v1') return refuse(socket, 'Unknown request.');
  if (query.get('proto') !== '1') return refuse(socket, 'Please update: this server speaks another protocol.');
  const app = query.get('app') || '';
  const game = query.get('game') || '';
  if (parts[1] === 'create' && parts.length === 2) {
    const settings = query.get('settings') || '';
    if (settings.length > 512) return refuse(socket, 'The race settings are too long.');
    const code = newCode();
    const room = { code, app, game, settings, gen: 1, host: null, guest: null, relayed: 0, sockets: 0 };
    room.host = { token: crypto.randomBytes(16).toString('hex'), socket: null, fresh: true, timer: null };
    rooms.set(code, room);
    return attach(room, 'host', socket);
  }
  const room = rooms.get(parts[2] || '');
  if (parts[1] === 'join' && parts.length === 3) {
    if (!room) return refuse(socket, 'There is no room with that code.');
    if (room.guest) return refuse(socket, 'That room already has a guest.');
    if (room.app !== app || room.game !== game) {
      return refuse(socket, 'Your friend has another version: both of you need the same version of the program and the game.');
    }
    room.guest = { token: crypto.randomBytes(16).toString('hex'), socket: null, fresh: true, timer: null };
    return attach(room, 'guest', socket);
  }
  if (parts[1] === 'resume' && parts.length === 3) {
    const token = query.get('token') || '';
    const who = room && room.host && room.host.token === token ? 'host'
      : room && room.guest && room.guest.token === token ? 'guest' : null;
    if (!who || refuseTokens) return refuse(socket, 'That session has ended.');
    return attach(room, who, socket);
  }
  return refuse(socket, 'Unknown request.');
}

const server = cert
  ? https.createServer({ cert: fs.readFileSync(cert), key: fs.readFileSync(key) })
  : http.createServer();
const wss = new WebSocketServer({ server, maxPayload: 4 * 1024 * 1024 });
wss.on('connection', connection);

readline.createInterface({ input: process.stdin }).on('line', (line) => {
  const [command, code, who, ...rest] = line.trim().split(' ');
  if (command === 'refuse-tokens') { refuseTokens = true; return; }
  const room = rooms.get(code);
  if (!room) return;
  const member = room[who];
  if (command === 'drop' && member && member.socket) member.socket.terminate();
  else if (command === 'silent' && member) member.silent = true;
  else if (command === 'error' && member && member.socket) refuse(member.socket, rest.join(' '));
  else if (command === 'closed') {
    const reason = [who, ...rest].join(' ');
    for (const w of ['host', 'guest']) {
      const m = room[w];
      if (m) { clearTimeout(m.timer); sendJson(m.socket, { t: 'closed', reason }); if (m.socket) m.socket.close(1000); }
    }
    rooms.delete(code);
  } else if (command === 'garble' && member && member.socket) member.socket.send('{"t":"welcome",garbled');
  else if (command === 'stats') process.stdout.write(`STATS ${code} ${room.relayed} ${room.sockets}\n`);
});

server.listen(0, host, () => {
  process.stdout.write(`LISTENING ${server.address().port}\n`);
});
process.stdin.on('end', () => process.exit(0));
process.stdin.on('error', () => process.exit(0));
