// Preloaded (node -r) by `scripts/pouchdb.sh start`.
// The game asks a CouchDB server to keep a short revision history
// (`_revs_limit` 50 on each database it creates); pouchdb-server has no such
// endpoint and keeps 1,000 revisions a document, so a room document's writes
// grow slower until it has 1,000 of them. This gives the peer's databases the
// history the game asks of a real server.
'use strict';
const Module = require('module');
const originalLoad = Module._load;
const limit = Number(process.env.CHABAKA_PEER_REVS_LIMIT || 50);
let patched = false;

Module._load = function (request, parent, isMain) {
  const loaded = originalLoad.apply(this, arguments);
  if (!patched && request === 'pouchdb-core' && loaded && typeof loaded.defaults === 'function') {
    patched = true;
    const defaults = loaded.defaults;
    loaded.defaults = function (opts) {
      return defaults.call(this, Object.assign({revs_limit: limit}, opts));
    };
  }
  return loaded;
};
