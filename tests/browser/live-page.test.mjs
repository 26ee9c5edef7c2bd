// The live page of plughost in Debian's Chromium: it loads, lists the data
// source, shows the simulator's points with the values plughost printed,
// shows each changed value, and comes back by itself when plughost restarts
// on the same port. The page only ever reads.
import { expect, test } from "@playwright/test";
import path from "node:path";
import { fileURLToPath } from "node:url";

import { TPlughost, TSimulator, freePort } from "./processes.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const plughostPath = process.env.PLUGHOST;
const simulatorPath = process.env.SIMULATOR;
const requests = path.join(here, "poll-analogs.xml");

// The simulator changes one analog input (the next one each time) before
// every tenth READ: with a poll every 100 ms, one change a second.
const simulatorArgs = ["--change-every", "10"];
// How long after plughost printed a new value the page may take to show it:
// a safety limit for a busy machine, below the 16 s after which the same
// analog input changes again (the page shows a change at once when idle).
const kShownWithin = 10_000;

let simulator = null;
let plughost = null;

async function startPlughost(endpoint, port) {
  const started = new TPlughost(plughostPath, ["--tcp", endpoint, "--config", requests, "--http", `127.0.0.1:${port}`]);
  await started.said(`the live page is at http://127.0.0.1:${port}/`);
  return started;
}

// The points table as the page shows it: name -> {value, type, flags}.
async function shownPoints(page) {
  return page.locator("#points tbody tr").evaluateAll(rows =>
    Object.fromEntries(rows.map(row => [row.dataset.name,
      { value: row.cells[1].textContent, type: row.cells[2].textContent, flags: row.cells[3].textContent }])));
}

// The points whose row differs from what plughost printed last (empty: none).
async function differences(page) {
  const shown = await shownPoints(page);
  const wrong = {};
  for (const name of new Set([...Object.keys(shown), ...plughost.latest.keys()])) {
    const printed = plughost.latest.has(name)
      ? { value: String(plughost.latest.get(name)), type: "i32", flags: "ONLINE" } : undefined;
    if (JSON.stringify(shown[name]) !== JSON.stringify(printed)) wrong[name] = { shown: shown[name], printed };
  }
  return wrong;
}

const valueOf = (page, name) => page.locator(`#points tbody tr[data-name="${name}"] td.value`);

test.afterEach(async ({}, testInfo) => {
  for (const child of [plughost, simulator]) {
    if (!child) continue;
    await child.stop();
    if (testInfo.status !== testInfo.expectedStatus) await testInfo.attach(child.command, { body: child.describe() });
  }
  plughost = simulator = null;
});

test("the live page shows the simulator's points as they change and survives a restart of plughost", async ({ page }) => {
  expect(plughostPath && simulatorPath, "PLUGHOST and SIMULATOR name the programs (tests/browser/run.sh sets them)").toBeTruthy();
  simulator = new TSimulator(simulatorPath, simulatorArgs);
  const endpoint = await simulator.endpoint;
  const port = await freePort();
  plughost = await startPlughost(endpoint, port);

  // Everything the page asks for, to show that it only reads.
  const asked = [];
  page.on("request", request => asked.push(`${request.method()} ${new URL(request.url()).pathname}`));
  const status = page.locator("#status");

  await test.step("loads and lists the data source", async () => {
    await page.goto(`http://127.0.0.1:${port}/`);
    await expect(page).toHaveTitle("plughost");
    await expect(status).toHaveText("live");
    const sources = page.locator("#sources tbody tr");
    await expect(sources).toHaveCount(1);
    await expect(sources.locator("td")).toHaveText([/^1$/, "port1", endpoint, "answering", /^\d+$/, /^\d+$/, "0", "0", /./, /./, "0", /^[0-9A-F]{4}$/, /\d+\.\d \/ /]);
    await expect(page.locator("#selected")).toHaveText("port1");
  });

  await test.step("shows the simulator's points with the values plughost printed", async () => {
    await expect.poll(() => plughost.latest.size).toBe(16);
    await expect.poll(() => differences(page)).toEqual({});
    // Every analog input can be chosen for the trend.
    await expect(page.locator("#trendPoint option")).toHaveCount(17);
  });

  await test.step("shows each changed value", async () => {
    for (let i = 0; i < 3; ++i) {
      const change = await plughost.nextChange();
      await expect(valueOf(page, change.name), `${change.name} changed to ${change.value} at ${change.received}`)
        .toHaveText(String(change.value), { timeout: kShownWithin });
    }
  });

  await test.step("comes back by itself after plughost restarted on the same port", async () => {
    await page.evaluate(() => { window.sameDocument = true; });
    const stopped = await plughost.stop();
    expect(stopped, plughost.describe()).toEqual({ code: 0, signal: null });
    await expect(status).toHaveText("reconnecting…");
    plughost = await startPlughost(endpoint, port);
    await expect(status).toHaveText("live");
    const change = await plughost.nextChange();
    await expect(valueOf(page, change.name), `${change.name} changed to ${change.value} at ${change.received}`)
      .toHaveText(String(change.value), { timeout: kShownWithin });
    await expect.poll(() => differences(page)).toEqual({});
    expect(await page.evaluate(() => window.sameDocument), "the page was not loaded again").toBe(true);
  });

  await test.step("keeps the chosen data source in the address, so a reload shows it again", async () => {
    await page.locator("#sources tbody tr").click();
    await expect(page).toHaveURL(`http://127.0.0.1:${port}/?source=1`);
    await expect.poll(() => differences(page)).toEqual({});
    await page.reload();
    await expect(page.locator("#sources tbody tr.selected td").nth(1)).toHaveText("port1");
    await expect.poll(() => differences(page)).toEqual({});
  });

  const pathsRead = [...new Set(asked)].sort();
  expect(pathsRead.filter(line => !line.startsWith("GET ")), "the page sends nothing but GET").toEqual([]);
  expect(pathsRead).toEqual(["GET /", "GET /events"]);
});
