// A game as a player meets it in the app, one step of the channel per page: the part after
// "?" names it. Each callJS reply is printed as one "channel ..." line.
//   login      asks for the login as soon as the page runs
//   twologins  asks twice in a row
//   purchase   logs in, then buys
//   idle       asks for nothing
var step = location.search.slice(1);

function show(line) { console.log('channel ' + line); }

function send(message) { ExternalInterface.call('callNative', JSON.stringify(message)); }

ExternalInterface.addCallback('callJS', function (value) {
    if (value === 'message from native')
        return;
    var reply = JSON.parse(value);
    if (reply.method === 'loginCB') {
        show('loginCB game_uin=' + reply.game_uin);
        if (step === 'purchase')
            send({method: 'goPurchase', orderId: 'G-3001', itemSDKId: 'gems.60', itemName: '60 gems',
                  itemPrice: '6.00', serverId: '4', serverName: 'North', playerId: 'r-12'});
    } else if (reply.method === 'buyCB') {
        show('buyCB payResult=' + JSON.stringify(reply.payResult));
    }
});

show('page ' + step);
if (step === 'login' || step === 'purchase')
    send({method: 'goLogin'});
if (step === 'twologins') {
    send({method: 'goLogin'});
    send({method: 'goLogin'});
}
