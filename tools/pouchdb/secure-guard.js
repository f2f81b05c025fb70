// Preloaded (node -r) by `scripts/pouchdb.sh start --secure`.
// pouchdb-server 4.2.0 crashes when someone who is not a server admin asks to
// create a database (PouchDB.new is refused with a promise, and the route then
// calls db.info on it) or to delete one (the refusal is left in its global
// create/delete chain as an unhandled rejection, which also blocks every later
// create and delete). A secured peer must survive those requests, so this
// answers them as CouchDB does, before the routes run.
'use strict';
const Module = require('module');
const originalLoad = Module._load;

function isServerAdmin(req) {
  const ctx = req.couchSession && req.couchSession.userCtx;
  return !!ctx && Array.isArray(ctx.roles) && ctx.roles.indexOf('_admin') !== -1;
}

Module._load = function (request, parent, isMain) {
  const loaded = originalLoad.apply(this, arguments);
  if (typeof loaded !== 'function' || !/routes[\\/]db(\.js)?$/.test(request) ||
      !parent || !/express-pouchdb/.test(parent.filename)) {
    return loaded;
  }
  const adminsOnly = function (req, res, next) {
    if (isServerAdmin(req)) {
      return next();
    }
    res.status(401).json({error: 'unauthorized', reason: 'You are not a server admin.'});
  };
  return function (app) {
    app.put('/:db', adminsOnly);
    app.delete('/:db', adminsOnly);
    return loaded.apply(this, arguments);
  };
};
