#!/usr/bin/python3
"""Loads a page in headless Chromium and prints its console lines that start with PREFIX
until the line DONE (or a time-out), through the DevTools protocol (python3-websockets).
Real time, not virtual time: the page's storage answers from other threads.

usage: record_console.py URL PREFIX DONE
CHROMIUM_FLAGS adds switches to Chromium's command line (space separated); CHROMIUM_PROFILE
names a profile folder to use (and keep) instead of a new temporary one, so that a second
load sees what the first one stored.
"""
import asyncio
import json
import os
import subprocess
import sys
import tempfile
import time

import websockets


async def record(url, prefix, done):
    profile = os.environ.get("CHROMIUM_PROFILE") or tempfile.mkdtemp()
    # A kept profile still names the port of the browser that used it last.
    if os.path.exists(os.path.join(profile, "DevToolsActivePort")):
        os.remove(os.path.join(profile, "DevToolsActivePort"))
    browser = subprocess.Popen(["/usr/lib/chromium/chromium", "--headless", "--no-sandbox", "--disable-gpu",
                                "--remote-debugging-port=0", "--user-data-dir=" + profile]
                               + os.environ.get("CHROMIUM_FLAGS", "").split() + ["about:blank"],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        active = os.path.join(profile, "DevToolsActivePort")
        for _ in range(300):
            if os.path.exists(active) and len(open(active).read().split("\n")) >= 2:
                break
            time.sleep(0.1)
        port, path = open(active).read().split("\n")[:2]
        async with websockets.connect("ws://127.0.0.1:%s%s" % (port, path), max_size=None) as socket:
            ids = iter(range(1, 1 << 30))

            async def call(method, params=None, session=None):
                message = {"id": next(ids), "method": method, "params": params or {}}
                if session:
                    message["sessionId"] = session
                await socket.send(json.dumps(message))
                while True:
                    answer = json.loads(await socket.recv())
                    if answer.get("id") == message["id"]:
                        return answer.get("result", {})

            target = (await call("Target.createTarget", {"url": "about:blank"}))["targetId"]
            session = (await call("Target.attachToTarget", {"targetId": target, "flatten": True}))["sessionId"]
            await call("Runtime.enable", session=session)
            await call("Page.navigate", {"url": url}, session=session)
            deadline = time.time() + 30
            while time.time() < deadline:
                try:
                    event = json.loads(await asyncio.wait_for(socket.recv(), deadline - time.time()))
                except asyncio.TimeoutError:
                    break
                if event.get("method") != "Runtime.consoleAPICalled":
                    continue
                text = " ".join(str(arg.get("value", "")) for arg in event["params"]["args"])
                if text.startswith(prefix):
                    print(text, flush=True)
                if text == done:
                    break
    finally:
        browser.kill()
        browser.wait()


if __name__ == "__main__":
    asyncio.run(record(*sys.argv[1:4]))
