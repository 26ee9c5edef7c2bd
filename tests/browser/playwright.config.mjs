// Playwright for the live page's test: Debian's Chromium (CHROMIUM, set by
// tests/browser/run.sh), headless, one worker; nothing is downloaded.
import { defineConfig } from "@playwright/test";

export default defineConfig({
  testDir: ".",
  testMatch: "*.test.mjs",
  // Limits for a machine busy with other work: each wait ends as soon as
  // what it waits for is there, and a page that never gets there still fails.
  timeout: 240_000,
  expect: { timeout: 30_000 },
  workers: 1,
  retries: 0,
  forbidOnly: true,
  reporter: [["list"]],
  outputDir: "test-results",
  use: {
    browserName: "chromium",
    headless: true,
    launchOptions: { executablePath: process.env.CHROMIUM },
    trace: "retain-on-failure",
  },
});
