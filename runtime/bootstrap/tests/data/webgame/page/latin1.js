var latin1 = 'café';
