console.log('stage5 runs');
