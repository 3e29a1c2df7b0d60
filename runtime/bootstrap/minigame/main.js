'use strict';
// The entry of the mini-game layer: it turns tolvan_native into the mini-game API and starts
// the game from "launch". This first version keeps the runtime's hooks callable.
require('./hooks').install();
