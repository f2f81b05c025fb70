// Preloaded (node -r) by `scripts/pouchdb.sh start`.
// pouchdb-server 4.2.0 crashes when someone who is not a server admin asks to
// create a database (PouchDB.new is refused with a promise, and the route then
// calls db.info on it) or to delete one (the refusal is left in its global
// create/delete chain as an unhandled rejection, which also blocks every later
// create and delete). Both happen to a game device: in admin party it signs
// itself up on its first refused login and is then a plain user. This answers
// such requests before the routes run: with admins configured, as CouchDB does
// (401); in admin party, where every client may create and delete databases,
// by letting the request through as a server admin's.
'use strict';
const Module = require('module');
const originalLoad = Module._load;

function isServerAdmin(req) {
  const ctx = req.couchSession && req.couchSession.userCtx;
  return !!ctx && Array.isArray(ctx.roles) && ctx.roles.indexOf('_admin') !== -1;
}

function adminParty(app) {
  const admins = app.couchConfig && app.couchConfig.getSection('admins');
  return !admins || Object.keys(admins).length === 0;
}

Module._load = function (request, parent, isMain) {
  const loaded = originalLoad.apply(this, arguments);
  if (typeof loaded !== 'function' || !/routes[\\/]db(\.js)?$/.test(request) ||
      !parent || !/express-pouchdb/.test(parent.filename)) {
    return loaded;
  }
  return function (app) {
    const adminsOnly = function (req, res, next) {
      if (isServerAdmin(req)) {
        return next();
      }
      if (adminParty(app)) {
        const ctx = (req.couchSession && req.couchSession.userCtx) || {};
        const roles = Array.isArray(ctx.roles) ? ctx.roles : [];
        req.couchSession = Object.assign({}, req.couchSession,
          {userCtx: Object.assign({}, ctx, {roles: ['_admin'].concat(roles)})});
        return next();
      }
      res.status(401).json({error: 'unauthorized', reason: 'You are not a server admin.'});
    };
    app.put('/:db', adminsOnly);
    app.delete('/:db', adminsOnly);
    return loaded.apply(this, arguments);
  };
};
