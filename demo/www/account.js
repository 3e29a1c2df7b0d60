// The demo game's account: it asks the host for the login as soon as it runs, reports its
// role once logged in, and logs out when the game is tapped (then asks for the login again).
// Messages to the host go through "callNative"; the host answers through "callJS".
(function () {
    'use strict';
    var role = {roleId: 'demo-role-1', playerName: 'Demo Hero', serverId: '1', serverName: 'Demo Server',
                level: '1', camp: '0', vipLevel: '0', money: '0'};
    var loggedIn = false;

    function send(message) {
        ExternalInterface.call('callNative', JSON.stringify(message));
    }

    function login() {
        console.log('demo: asking for the login');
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
            send(Object.assign({method: 'invokeLog', type: 'EnterMain'}, role));
        } else if (reply.method === 'onGoLogout') {
            loggedIn = false;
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

    document.getElementById('game').addEventListener('click', function () {
        if (!loggedIn)
            return;
        console.log('demo: logging out');
        send({method: 'onGoLogout'});
    });

    login();
})();
