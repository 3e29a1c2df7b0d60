// The demo game's account: it asks the host for the login as soon as it runs, reports its
// role once logged in, buys a pack of gems when the upper half of the game is tapped, and logs
// out when the lower half is tapped (then asks for the login again); it logs the keys it hears.
// Messages to the host go through "callNative"; the host answers through "callJS".
// A purchase may be answered more than once: a failed attempt on a checkout that stays open
// for another ("orderOpen") leaves the order open, and the answer that settles it (paid,
// cancelled, or failed for good) closes it.
(function () {
    'use strict';
    var role = {roleId: 'demo-role-1', playerName: 'Demo Hero', serverId: '1', serverName: 'Demo Server',
                level: '1', camp: '0', vipLevel: '0', money: '0'};
    var product = {itemSDKId: 'demo.gems.60', itemName: '60 Gems', itemPrice: '6.00'};
    var loggedIn = false;
    var buying = null;
    var orders = 0;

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
            var outcome = {0: 'paid', 4: 'cancelled'}[reply.payResult] || 'failed';
            var open = outcome === 'failed' && reply.orderOpen === true;
            console.log('demo: buyCB ' + outcome + ' payResult=' + reply.payResult + ' orderId=' + buying +
                        (open ? ' still open' : ''));
            if (!open)
                buying = null;
        } else if (reply.method === 'onGoLogout') {
            loggedIn = false;
            buying = null;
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
        console.log('demo: logging out');
        send({method: 'onGoLogout'});
    });

    // Keys the game hears once logged in (the login window hands the keyboard back).
    document.addEventListener('keydown', function (event) {
        if (loggedIn)
            console.log('demo: key ' + event.key);
    });

    // One purchase at a time: the next waits for buyCB's answer to this one.
    function buy() {
        if (!loggedIn || buying)
            return;
        buying = 'demo-' + Date.now() + '-' + (++orders);
        console.log('demo: buying ' + product.itemSDKId + ' orderId=' + buying);
        send(Object.assign({method: 'goPurchase', orderId: buying, serverId: role.serverId,
                            serverName: role.serverName, playerId: role.roleId}, product));
    }

    login();
})();
