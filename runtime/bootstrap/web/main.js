'use strict';
// The entry of the browser layer: it turns the global object into the window of a browser
// page before the entry page's scripts run.
var native = require('shared/native');
var global = require('shared/global');

var Audio = require('web/audio').Audio;
var Blob = require('web/blob').Blob;
var XMLHttpRequest = require('web/xhr').XMLHttpRequest;
var WebSocket = require('web/socket').WebSocket;
var storage = require('web/storage');
var image = require('web/image');
var nativeRender = require('web/nativeRender');
var events = require('web/events');
var location = require('web/location').location;
var timers = require('shared/timers');
require('shared/encodeArgs');
var video = require('web/video');
var canvas = require('web/canvas');
var indexedDB = require('web/indexeddb').indexedDB;
var document = require('web/document').document;
var node = require('web/node');
var script = require('web/script');
var anchor = require('web/anchor');
var input = require('web/input');
var windowModule = require('web/window');

video.extend();
canvas.extend();
node.extend();
node.installHooks();
script.extend();
anchor.extend();
input.extend();
input.installHooks();
windowModule.installProperties();
windowModule.installHooks();

global.document = document;
global.Audio = Audio;
global.Blob = Blob;
global.localStorage = storage.localStorage;
global.sessionStorage = storage.sessionStorage;
global.XMLHttpRequest = XMLHttpRequest;
global.WebSocket = WebSocket;
global.location = location;
global.Event = events.Event;
global.HTMLImageElement = image.HTMLImageElement;
global.Image = image.HTMLImageElement;
global.ImageData = image.ImageData;
global.indexedDB = indexedDB;
timers.install(global);
if (global.nativeRender === true) {
    nativeRender.install();
    native.NativeRenderSurface = nativeRender.NativeRenderSurface;
    native.NativeDisplayObject = nativeRender.NativeDisplayObject;
}
global.window = global;
