// A game as a player meets it in the app, one step of the channel per page: the part after
// "?" names it. Each callJS reply is printed as one "channel ..." line.
//   login      asks for the login as soon as the page runs
//   twologins  asks twice in a row
//   purchase   logs in, then buys
//   badprice   logs in, buys at the price "abc", and once that order is answered buys again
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
            buy('G-3001', '6.00');
        else if (step === 'badprice')
            buy('G-3002', 'abc');
    } else if (reply.method === 'buyCB') {
        show('buyCB payResult=' + JSON.stringify(reply.payResult) + ' orderId=' + reply.orderId);
        if (step === 'badprice' && reply.orderId === 'G-3002')
            buy('G-3003', '6.00');
    }
});

function buy(orderId, price) {
    send({method: 'goPurchase', orderId: orderId, itemSDKId: 'gems.60', itemName: '60 gems', itemPrice: price,
          serverId: '4', serverName: 'North', playerId: 'r-12'});
}

show('page ' + step);
if (step === 'login' || step === 'purchase' || step === 'badprice')
    send({method: 'goLogin'});
if (step === 'twologins') {
    send({method: 'goLogin'});
    send({method: 'goLogin'});
}
