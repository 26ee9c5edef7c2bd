// The programs under test as child processes: the outstation simulator and
// plughost, whose JSON lines on stdout tell when a point's value changed.
import { spawn } from "node:child_process";
import { once } from "node:events";
import net from "node:net";
import readline from "node:readline";

// A loopback port nothing listens on now.
export async function freePort() {
  const server = net.createServer();
  server.listen(0, "127.0.0.1");
  await once(server, "listening");
  const { port } = server.address();
  server.close();
  await once(server, "close");
  return port;
}

// Runs a program, keeps what it writes to stderr for the report, and
// resolves lines of its stdout to whoever waits for them.
class TChild {
  constructor(path, args) {
    this.command = [path, ...args].join(" ");
    this.stderr = "";
    this.exited = null;
    this.process = spawn(path, args, { stdio: ["ignore", "pipe", "pipe"] });
    this.process.stderr.setEncoding("utf8");
    this.process.stderr.on("data", text => { this.stderr += text; });
    this.exit = once(this.process, "exit").then(([code, signal]) => { this.exited = { code, signal }; return this.exited; });
    this.lines = readline.createInterface({ input: this.process.stdout });
  }

  // SIGTERM, then its exit status.
  async stop() {
    if (!this.exited) this.process.kill("SIGTERM");
    return this.exit;
  }

  // What to show when something about it fails.
  describe() {
    const status = this.exited ? ` (exited: ${JSON.stringify(this.exited)})` : "";
    return `${this.command}${status}\n${this.stderr}`;
  }
}

export class TSimulator extends TChild {
  constructor(path, args) {
    super(path, args);
    this.endpoint = new Promise((resolve, reject) => {
      this.lines.once("line", line => {
        const prefix = "listening on ";
        if (line.startsWith(prefix)) resolve(line.slice(prefix.length));
        else reject(new Error(`the simulator said '${line}' instead of where it listens\n${this.describe()}`));
      });
      this.exit.then(() => reject(new Error(`the simulator ended\n${this.describe()}`)));
    });
  }
}

// plughost printing JSON lines: the latest value of every point it printed,
// and each change of an analog input as it is printed.
export class TPlughost extends TChild {
  constructor(path, args) {
    super(path, args);
    this.latest = new Map();
    this.waiting = [];
    this.lines.on("line", line => this.take(JSON.parse(line)));
  }

  take(packet) {
    for (const { name, value } of packet.values) {
      if (!/^AI\d+$/.test(name)) continue;
      const before = this.latest.get(name);
      this.latest.set(name, value);
      if (before !== undefined && before !== value) {
        for (const resolve of this.waiting.splice(0)) resolve({ name, value, received: packet.received });
      }
    }
  }

  // The next analog input whose printed value differs from the one printed before.
  nextChange() {
    return new Promise((resolve, reject) => {
      this.waiting.push(resolve);
      this.exit.then(() => reject(new Error(`plughost ended\n${this.describe()}`)));
    });
  }

  // Until stderr says the line; rejects when plughost ends first.
  async said(text) {
    while (!this.stderr.includes(text)) {
      if (this.exited) throw new Error(`plughost ended before saying '${text}'\n${this.describe()}`);
      await Promise.race([once(this.process.stderr, "data"), this.exit]);
    }
  }
}
