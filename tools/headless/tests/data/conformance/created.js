window.createdScriptRan = true;
