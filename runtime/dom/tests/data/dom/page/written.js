console.log('written.js runs', document.getElementById('after-written') == null);
document.write('<div id="from-written-js"></div>');
