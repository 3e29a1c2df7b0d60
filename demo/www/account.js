// The demo game's account: it asks the host for the login as soon as it runs, reports its
// role once logged in, buys a pack of gems when the upper half of the game is tapped, and logs
// out when the lower half is tapped (then asks for the login again); it logs the keys it hears.
// Messages to the host go through "callNative"; the host answers through "callJS".
// A purchase may be answered more than once: a failed attempt on a checkout that stays open
// for another ("orderOpen") leaves the order open, and the answer that settles it (paid,
// cancelled, or failed for good) closes it. An answer with "unconfirmed" is no failure: the
// platform had not confirmed the payment when it stopped asking, and the game's own server
// hears whether it was paid. Each answer names its order ("orderId").
// "Buy again": the key r (pressed while the game has the keyboard, before buying) arms a retry
// timer, as a game may have one: 2 s after the next refused attempt the game buys again while
// that checkout is still up. The checkout it replaces answers its order as cancelled first.
// "Buy during the payment": the key t arms a timer that buys again 15 s after the next purchase
// starts, when that order is still open (the player at the cashier or on the WeChat page, or
// the result view waiting for the service): the new order is refused, and the first one still
// hears its own answer.
// "Buy again when paid": the key s arms the game to buy again from inside its handling of the
// next paid answer, as a game that goes straight on to the next purchase does.
// "Log out during the payment": the key o arms a timer that logs out 10 s after the next
// purchase starts, whatever became of it, as a game whose session ends does; the order's own
// answer may still come after the logout.
(function () {
    'use strict';
    var role = {roleId: 'demo-role-1', playerName: 'Demo Hero', serverId: '1', serverName: 'Demo Server',
                level: '1', camp: '0', vipLevel: '0', money: '0'};
    var product = {itemSDKId: 'demo.gems.60', itemName: '60 Gems', itemPrice: '6.00'};
    var retryMs = 2000;
    var duringPaymentMs = 15000;
    var logoutMs = 10000;
    var loggedIn = false;
    // The orders not settled yet, oldest first.
    var open = [];
    var orders = 0;
    var buyAgainArmed = false;
    var buyDuringPaymentArmed = false;
    var buyWhenPaidArmed = false;
    var logoutArmed = false;

    function send(message) {
        ExternalInterface.call('callNative', JSON.stringify(message));
    }

    // The game's HUD shows the account's state.
    function tell(text) {
        if (typeof window.demoAccountChanged === 'function')
            window.demoAccountChanged(text);
    }

    function login() {
        console.log('demo: asking for the login');
        tell('logging in');
        send({method: 'goLogin'});
    }

    function fromHost(value) {
        if (value === 'message from native')
            return;
        var reply;
        try {
            reply = JSON.parse(value);
        } catch (e) {
            return;
        }
        if (reply.method === 'loginCB') {
            loggedIn = true;
            console.log('demo: loginCB game_uin=' + reply.game_uin);
            tell(role.playerName + ': tap the top half to buy ' + product.itemName + ', the bottom half to log out');
            send(Object.assign({method: 'invokeLog', type: 'EnterMain'}, role));
        } else if (reply.method === 'buyCB') {
            var outcome = {0: 'paid', 4: 'cancelled'}[reply.payResult] ||
                          (reply.unconfirmed === true ? 'unconfirmed' : 'failed');
            var stillOpen = outcome === 'failed' && reply.orderOpen === true;
            // A host that names no order answers the oldest one first.
            var at = open.indexOf(reply.orderId);
            var order = at >= 0 ? open[at] : reply.orderId || open[0];
            console.log('demo: buyCB ' + outcome + ' payResult=' + reply.payResult + ' orderId=' + order +
                        (stillOpen ? ' still open' : ''));
            if (!stillOpen)
                open.splice(at >= 0 ? at : 0, 1);
            else if (buyAgainArmed)
                buyAgainLater(order);
            if (outcome === 'paid' && buyWhenPaidArmed) {
                buyWhenPaidArmed = false;
                console.log('demo: paid, buying again now, orderId=' + order + ' paid');
                buy(true);
            }
        } else if (reply.method === 'onGoLogout') {
            loggedIn = false;
            open = [];
            console.log('demo: logged out');
            login();
        }
    };

    // The host's messages ({"functionName", "value"}) come through the runtime's plug-in
    // hook; "callJS" carries the answers.
    tolvan_native.receivedPluginInfo = function (text) {
        var message = JSON.parse(text);
        if (message.functionName === 'callJS')
            fromHost(message.value);
    };

    document.getElementById('game').addEventListener('click', function (event) {
        if (!loggedIn)
            return;
        if (typeof event.pageY === 'number' && event.pageY < window.innerHeight / 2) {
            buy();
            return;
        }
        logout();
    });

    function logout() {
        console.log('demo: logging out');
        send({method: 'onGoLogout'});
    }

    // Keys the game hears once logged in (the login window hands the keyboard back); the SDK's
    // screens keep them, so r is pressed before buying.
    document.addEventListener('keydown', function (event) {
        if (!loggedIn)
            return;
        console.log('demo: key ' + event.key);
        if (event.key === 'r' && !buyAgainArmed) {
            buyAgainArmed = true;
            console.log('demo: buy again armed: ' + retryMs / 1000 + ' s after the next refused attempt');
        } else if (event.key === 't' && !buyDuringPaymentArmed) {
            buyDuringPaymentArmed = true;
            console.log('demo: buy during the payment armed: ' + duringPaymentMs / 1000 + ' s after the next purchase');
        } else if (event.key === 's' && !buyWhenPaidArmed) {
            buyWhenPaidArmed = true;
            console.log('demo: buy again when paid armed: the next paid answer buys again at once');
        } else if (event.key === 'o' && !logoutArmed) {
            logoutArmed = true;
            console.log('demo: log out armed: ' + logoutMs / 1000 + ' s after the next purchase');
        }
    });

    // The retry timer: buys again while the checkout of `order` is still up.
    function buyAgainLater(order) {
        buyAgainArmed = false;
        console.log('demo: buy again in ' + retryMs / 1000 + ' s, orderId=' + order + ' still open');
        setTimeout(function () {
            if (open.indexOf(order) < 0)
                return;
            console.log('demo: buy again now, orderId=' + order + ' still open');
            buy(true);
        }, retryMs);
    }

    // One purchase at a time from a tap: the next waits for buyCB's answer to this one. Only
    // the retry timer buys over an open order.
    function buy(again) {
        if (!loggedIn || (open.length && !again))
            return;
        var order = 'demo-' + Date.now() + '-' + (++orders);
        open.push(order);
        console.log('demo: buying ' + product.itemSDKId + ' orderId=' + order);
        send(Object.assign({method: 'goPurchase', orderId: order, serverId: role.serverId,
                            serverName: role.serverName, playerId: role.roleId}, product));
        if (logoutArmed) {
            logoutArmed = false;
            setTimeout(function () {
                if (loggedIn)
                    logout();
            }, logoutMs);
        }
        if (buyDuringPaymentArmed) {
            buyDuringPaymentArmed = false;
            setTimeout(function () {
                if (open.indexOf(order) < 0)
                    return;
                console.log('demo: buy again now, orderId=' + order + ' still open');
                buy(true);
            }, duringPaymentMs);
        }
    }

    login();
})();
