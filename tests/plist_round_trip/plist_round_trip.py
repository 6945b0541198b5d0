#!/usr/bin/env python3
"""LaunchAgents written by the application, read back by plistlib.

Each case first writes a LaunchAgent with plistlib holding hostile values in
the keys the application keeps (its environment, its data folder), then lets
the application rewrite it for a hostile program path, port and start at
login, and reads the result with plistlib: every value must come back
exactly, and what the application owns must be what it was told.

Usage: plist_round_trip.py PATH_TO_launch_agent_writer
"""
import os
import plistlib
import subprocess
import sys
import tempfile

LONG = "v" * 10 * 1024

CASES = [
    # name, program, environment beyond PORT/DATA_DIR/NODE_ENV, data folder name
    ("plain", "/opt/vandril/server", {"MINE": "x"}, "Data"),
    ("spaces", "/opt/my apps/vandril server", {"WITH SPACE": "a b  c "}, "Data with spaces"),
    ("quotes", "/opt/\"quoted\"/it's", {"Q": "say \"hi\" it's"}, "it's \"here\""),
    ("non-ASCII", "/opt/Vändril/服务器/☃", {"GRÜSS": "Grüße, 世界 \U0001F600"}, "Dätä ☃"),
    ("markup", "/opt/<a>&<b>/x&y", {"M": "<key>&amp;</key> ]]> &lt;"}, "a&b<c>"),
    ("empty", "/opt/vandril/server", {"EMPTY": ""}, "Data"),
    ("long", "/opt/" + "p" * 4000 + "/server", {"LONG": LONG}, "Data"),
    # plistlib's own writer turns CR into LF, so a CR only comes from our side.
    ("line breaks and tabs", "/opt/line\r\nbreak\r/tab\tserver", {"LINES": "one\ntwo\tthree\n"}, "Data"),
]


def run_case(writer, root, name, program, environment, data_name, port, run_at_load):
    home = os.path.join(root, "home")
    data_home = os.path.join(home, ".local", "share")
    state_home = os.path.join(home, ".local", "state")
    config_home = os.path.join(home, ".config")
    agents = os.path.join(data_home, "LaunchAgents")
    os.makedirs(agents, exist_ok=True)
    agent_path = os.path.join(agents, "com.vandril.app.plist")
    data_folder = os.path.join(root, data_name)

    existing = {
        "Label": "com.vandril.app",
        "ProgramArguments": ["/old/program"],
        "EnvironmentVariables": dict(environment, DATA_DIR=data_folder, PORT="9000"),
        "Custom": {"kept": [1, True, "x & <y>"]},
    }
    with open(agent_path, "wb") as out:
        plistlib.dump(existing, out)

    env = dict(os.environ, HOME=home, XDG_DATA_HOME=data_home, XDG_STATE_HOME=state_home,
               XDG_CONFIG_HOME=config_home, XDG_CACHE_HOME=os.path.join(home, ".cache"))
    result = subprocess.run([writer, program, str(port), "1" if run_at_load else "0"], env=env,
                            capture_output=True, timeout=60)
    if result.returncode != 0:
        return [f"the writer failed: {result.stderr.decode(errors='replace')}"]
    written = result.stdout.decode().strip()
    if written != agent_path:
        return [f"written to {written!r}, expected {agent_path!r}"]

    with open(agent_path, "rb") as source:
        back = plistlib.load(source)

    problems = []

    def expect(what, actual, expected):
        if actual != expected:
            problems.append(f"{what}: {actual!r:.200} != {expected!r:.200}")

    expect("Label", back.get("Label"), "com.vandril.app")
    expect("ProgramArguments", back.get("ProgramArguments"), [program])
    expect("WorkingDirectory", back.get("WorkingDirectory"), data_folder)
    expect("RunAtLoad", back.get("RunAtLoad"), run_at_load)
    expect("KeepAlive", back.get("KeepAlive"), {"Crashed": True})
    expect("Custom", back.get("Custom"), existing["Custom"])
    expected_environment = dict(environment, DATA_DIR=data_folder, PORT=str(port), NODE_ENV="production")
    expect("EnvironmentVariables", back.get("EnvironmentVariables"), expected_environment)
    for key in ("StandardOutPath", "StandardErrorPath"):
        if not isinstance(back.get(key), str) or not back[key].startswith(state_home):
            problems.append(f"{key}: {back.get(key)!r} is not under {state_home!r}")
    if not os.path.isdir(data_folder):
        problems.append(f"the data folder {data_folder!r} was not created")
    return problems


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    writer = sys.argv[1]
    failures = 0
    for index, (name, program, environment, data_name) in enumerate(CASES):
        with tempfile.TemporaryDirectory(prefix="vandril-plist-") as root:
            problems = run_case(writer, root, name, program, environment, data_name,
                                port=8100 + index, run_at_load=index % 2 == 0)
        status = "ok" if not problems else "FAILED"
        print(f"{status}: {name}")
        for problem in problems:
            print(f"    {problem}")
        failures += bool(problems)
    print(f"{len(CASES) - failures} of {len(CASES)} LaunchAgents came back equal")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
