// A game's side of the channel bridge: every callNative method once (goLogin until a login
// answers), each callJS reply printed as one "channel ..." line. The login token itself is
// never printed, only whether it came. The page loads interface.js first.

var sent = 0, notes = 0, loggedIn = false;

function show(line) { console.log('channel ' + line); }

function send(message) {
    ++sent;
    ExternalInterface.call('callNative', JSON.stringify(message));
}

// The channel client may still be starting when the page runs: a login asked for before it
// is ready goes nowhere, so the game asks again until one answers.
function login() {
    if (loggedIn)
        return;
    send({method: 'goLogin'});
    setTimeout(login, 2000);
}

ExternalInterface.addCallback('callJS', function (value) {
    if (value === 'message from native') {
        ++notes;
        return;
    }
    var reply = JSON.parse(value);
    switch (reply.method) {
    case 'loginCB':
        show('loginCB username=' + reply.username + ' game_uin=' + reply.game_uin + ' verify_token=' +
             (typeof reply.verify_token === 'string' && reply.verify_token.length > 0 ? 'present' : 'missing'));
        if (loggedIn)
            return;
        loggedIn = true;
        send({method: 'invokeLog', type: 'EnterMain', roleId: 'r-12', playerName: 'Aino', serverName: 'North',
              serverId: 4, level: 17, vipLevel: '2', money: '150', camp: 1});
        send({method: 'goPurchase', orderId: 'G-2001', itemSDKId: 'gems.60', itemName: '60 gems', itemPrice: '6.00',
              serverId: '4', serverName: 'North', playerId: 'r-12'});
        break;
    case 'buyCB':
        show('buyCB payResult=' + JSON.stringify(reply.payResult));
        send({method: 'copyToClipBoard', str: 'invite code 7Q2'});
        send({method: 'openK5Shop', serverName: 'North', serverId: '4', roleId: 'r-12', roleName: 'Aino'});
        send({method: 'getChannelName'});
        break;
    case 'getChannelName':
        show('getChannelName channelName=' + reply.channelName);
        send({method: 'onGoLogout'});
        break;
    case 'onGoLogout':
        show('onGoLogout');
        // Every message sent so far has had its note, each before its own reply.
        show('notes ' + (notes === sent ? 'one per message' : notes + ' for ' + sent + ' messages'));
        show('done');
        break;
    default:
        show('unexpected ' + reply.method);
    }
});

setTimeout(login, 300);
