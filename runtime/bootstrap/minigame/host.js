'use strict';
// The functions whose work only a host platform can do: login, user information, sharing,
// payment, dialogs, buttons, the update manager and ads. Each is a runtime object that a
// native handler answers.
var native = require('shared/native');
var callbacks = require('./callbacks');
var protocol = require('./protocol');
var canvas = require('./canvas');

var Promise = require('shared/promise');

// wx function: request type.
var HOST_OPERATIONS = {
    navigateToMiniProgram: 'NavigateToMiniProgram@', getUserInfo: 'GetUserInfo@', login: 'Login@',
    checkSession: 'CheckSession@', authorize: 'Authorize@', checkIsUserAdvisedToRest: 'CheckIsUserAdvisedToRest@',
    openSetting: 'OpenSetting@', getSetting: 'GetSetting@',
    openCustomerServiceConversation: 'OpenCustomerServiceConversation@', getWeRunData: 'GetRunData@',
    openCard: 'OpenCard@', addCard: 'AddCard@',
    showToast: 'ShowToast@', hideToast: 'HideToast@', showModal: 'ShowModal@', showLoading: 'ShowLoading@',
    hideLoading: 'HideLoading@', showActionSheet: 'ShowActionSheet@',
    getShareInfo: 'GetShareInfo@', showShareMenu: 'ShowShareMenu@', hideShareMenu: 'HideShareMenu@',
    updateShareMenu: 'UpdateShareMenu@', shareAppMessage: 'ShareAppMessage@',
    requestMidasPayment: 'RequestPayment@', getLocation: 'GetLocation@'
};

var STYLE_KEYS = ['left', 'top', 'width', 'height', 'color', 'backgroundColor', 'borderColor', 'borderWidth',
                  'borderRadius', 'textAlign', 'fontSize', 'lineHeight'];

// The disk path of a local image, or '' for one that is not local.
function localImage(path) {
    return path ? native.fs.toDiskPath(String(path)) : '';
}

// A property kept in `store` whose changes the host hears as `message` {prop, value}.
function defineSentProperty(target, name, store, object, message) {
    Object.defineProperty(target, name, {
        enumerable: true,
        get: function () { return store[name]; },
        set: function (value) {
            if (store[name] === value)
                return;
            store[name] = value;
            object.send(message, {prop: name, value: value});
        }
    });
}

function Button(options, tapType, tapData) {
    var button = this;
    var o = options || {};
    var style = {};
    STYLE_KEYS.forEach(function (key) {
        if (o.style && o.style[key] !== undefined)
            style[key] = o.style[key];
    });
    var values = {type: o.type, text: o.text, image: o.image};
    this.$object = new protocol.RuntimeObject('Button', {type: o.type, text: o.text, image: localImage(o.image), style: style}, this);
    this.$object.on('click', function () {
        protocol.request(tapType, Object.assign({}, tapData, {
            complete: function (result) { button.$object.emitter.emit('tap', result); }
        }));
    });
    ['type', 'text'].forEach(function (name) {
        defineSentProperty(button, name, values, button.$object, 'prop');
    });
    Object.defineProperty(button, 'image', {
        enumerable: true,
        get: function () { return values.image; },
        set: function (value) {
            values.image = value;
            setImage(button, value);
        }
    });
    var styleObject = {};
    STYLE_KEYS.forEach(function (key) {
        defineSentProperty(styleObject, key, style, button.$object, 'style');
    });
    this.style = styleObject;
    if (o.image && !localImage(o.image))
        setImage(this, o.image);
}

function setImage(button, value) {
    var local = localImage(value);
    if (local || !value) {
        button.$object.send('prop', {prop: 'image', value: local});
        return;
    }
    native.fs.downloadFile(String(value), '', '', {
        onSuccess: function (path) { button.$object.send('prop', {prop: 'image', value: localImage(path)}); },
        onError: function () { console.error('button image not downloaded: ' + value); }
    });
}

Button.prototype.show = function () { this.$object.send('show'); };
Button.prototype.hide = function () { this.$object.send('hide'); };
Button.prototype.destroy = function () { this.$object.destroy(); };
Button.prototype.onTap = function (listener) { this.$object.on('tap', listener); };
Button.prototype.offTap = function (listener) { this.$object.off('tap', listener); };

var updateManager = null;

function getUpdateManager() {
    if (updateManager)
        return updateManager;
    var object = new protocol.RuntimeObject('UpdateManager', {});
    updateManager = {
        applyUpdate: function () { object.send('apply'); },
        onCheckForUpdate: function (listener) { object.on('check', listener); },
        onUpdateReady: function (listener) { object.on('ready', listener); },
        onUpdateFailed: function (listener) { object.on('failed', listener); }
    };
    return updateManager;
}

function BannerAd(options) {
    var ad = this;
    var o = options || {};
    var given = o.style || {};
    var style = {left: given.left || 0, top: given.top || 0, width: given.width || 0, height: given.height || 0};
    var object = new protocol.RuntimeObject('BannerAd', {adUnitId: o.adUnitId, style: style}, this);
    this.$object = object;
    this.$shown = false;
    this.$loaded = false;
    this.$pending = [];
    var styleObject = {realWidth: 0, realHeight: 0};
    Object.keys(style).forEach(function (key) {
        defineSentProperty(styleObject, key, style, object, 'style');
    });
    this.style = styleObject;
    object.on('load', function () {
        ad.$loaded = true;
        ad.$settle(true);
    });
    object.on('_error', function (error) { ad.$settle(false, error); });
    object.on('resize', function (size) {
        if (size) {
            styleObject.realWidth = size.width;
            styleObject.realHeight = size.height;
        }
    });
    callbacks.freezeReadOnly(this);
}

BannerAd.prototype.$settle = function (loaded, error) {
    var pending = this.$pending;
    this.$pending = [];
    if (loaded && pending.length > 0) {
        this.$object.send('show');
        this.$shown = true;
    }
    pending.forEach(function (each) {
        if (loaded)
            each.resolve();
        else
            each.reject(error);
    });
};

BannerAd.prototype.show = function () {
    var ad = this;
    return new Promise(function (resolve, reject) {
        if (ad.$shown) {
            resolve();
        } else if (ad.$loaded) {
            ad.$object.send('show');
            ad.$shown = true;
            resolve();
        } else {
            ad.$pending.push({resolve: resolve, reject: reject});
        }
    });
};

BannerAd.prototype.hide = function () {
    if (!this.$shown)
        return;
    this.$shown = false;
    this.$object.send('hide');
};

BannerAd.prototype.destroy = function () { this.$object.destroy(); };
BannerAd.prototype.destory = BannerAd.prototype.destroy;
BannerAd.prototype.onLoad = function (listener) { this.$object.on('load', listener); };
BannerAd.prototype.offLoad = function (listener) { this.$object.off('load', listener); };
BannerAd.prototype.onError = function (listener) { this.$object.on('_error', listener); };
BannerAd.prototype.offError = function (listener) { this.$object.off('_error', listener); };
BannerAd.prototype.onResize = function (listener) { this.$object.on('resize', listener); };
BannerAd.prototype.offResize = function (listener) { this.$object.off('resize', listener); };

// A full-screen ad: the rewarded video ad and the interstitial ad.
function FullScreenAd(type, options, busyText) {
    var ad = this;
    var object = new protocol.RuntimeObject(type, {adUnitId: (options || {}).adUnitId}, this);
    this.$object = object;
    this.$busyText = busyText;
    this.$shown = false;
    this.$loaded = false;
    this.$loading = null;
    object.on('close', function (result) {
        ad.$shown = false;
        ad.$loaded = false;
        ad.load();
        object.emitter.emit('$close', result);
    });
    this.load();
}

FullScreenAd.prototype.load = function () {
    var ad = this;
    if (this.$loading)
        return this.$loading;
    if (this.$shown)
        return Promise.reject({errMsg: this.$busyText});
    var object = this.$object;
    this.$loading = new Promise(function (resolve, reject) {
        function loaded() {
            done();
            ad.$loaded = true;
            resolve();
        }
        function failed(error) {
            done();
            reject(error);
        }
        function done() {
            object.off('load', loaded);
            object.off('_error', failed);
            ad.$loading = null;
        }
        object.on('load', loaded);
        object.on('_error', failed);
        object.send('load');
    });
    return this.$loading;
};

FullScreenAd.prototype.show = function () {
    if (this.$shown)
        return Promise.resolve();
    if (!this.$loaded)
        return Promise.reject({errMsg: 'no advertisement data available, please invoke load()'});
    this.$shown = true;
    this.$object.send('show');
    return Promise.resolve();
};

FullScreenAd.prototype.isReady = function () { return this.$loaded; };
FullScreenAd.prototype.onLoad = function (listener) { this.$object.on('load', listener); };
FullScreenAd.prototype.offLoad = function (listener) { this.$object.off('load', listener); };
FullScreenAd.prototype.onError = function (listener) { this.$object.on('_error', listener); };
FullScreenAd.prototype.offError = function (listener) { this.$object.off('_error', listener); };
FullScreenAd.prototype.onClose = function (listener) { this.$object.on('$close', listener); };
FullScreenAd.prototype.offClose = function (listener) { this.$object.off('$close', listener); };
FullScreenAd.prototype.destroy = function () { this.$object.destroy(); };
FullScreenAd.prototype.destory = FullScreenAd.prototype.destroy;

var rewardedVideoAd = null;
var openDataContext = null;
var shareProvider = null;

function install(api) {
    Object.keys(HOST_OPERATIONS).forEach(function (name) {
        api[name] = function (options) { protocol.request(HOST_OPERATIONS[name], options); };
    });
    api.setUserCloudStorage = function (options) { callbacks.deferredSuccess(options, {}); };
    api.removeUserCloudStorage = function (options) { callbacks.deferredSuccess(options, {}); };
    api.onMessage = function () {};
    api.postMessage = function () {};
    api.getOpenDataContext = getOpenDataContext;
    api.onShareAppMessage = function (provider) {
        if (typeof provider === 'function')
            shareProvider = provider;
    };
    api.offShareAppMessage = function () { shareProvider = null; };
    protocol.globalEvents.on('shareAppMessage', function () {
        api.shareAppMessage(shareProvider ? shareProvider() : {});
    });
    api.createUserInfoButton = function (options) {
        var o = options || {};
        return new Button(o, 'UserInfoButtonTap@',
                          {withCredentials: o.withCredentials, lang: o.lang === undefined ? 'zh_CN' : o.lang});
    };
    api.createFeedbackButton = function (options) { return new Button(options, 'FeedbackButtonTap@', {}); };
    api.createOpenSettingButton = function (options) {
        return new Button(options, 'OpenSettingButtonTap@', {});
    };
    api.createGameClubButton = function (options) { return new Button(options, 'GameClubButtonTap@', {}); };
    api.getUpdateManager = getUpdateManager;
    api.createBannerAd = function (options) { return new BannerAd(options); };
    api.createRewardedVideoAd = function (options) {
        if (!rewardedVideoAd)
            rewardedVideoAd = new FullScreenAd('RewardedVideoAd', options, "can't invoke load() while video-ad is showed");
        return rewardedVideoAd;
    };
    api.createInterstitialAd = function (options) {
        return new FullScreenAd('InterstitialAd', options, "can't invoke load() while interstitial-ad is showed");
    };
}

function getOpenDataContext() {
    if (!openDataContext)
        openDataContext = {canvas: canvas.createOffscreenCanvas(), postMessage: function () {}};
    return openDataContext;
}

exports.install = install;
exports.getOpenDataContext = getOpenDataContext;
