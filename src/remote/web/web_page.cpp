#include "remote/web/web_page.hpp"

#include <string_view>

#include "outbox/report.hpp"
#include "remote/web/web_document.hpp"

namespace zuduzer::web {
namespace {

constexpr std::string_view kHead = R"page(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<meta name="referrer" content="no-referrer">
<link rel="icon" href="data:,">
<title>zuduzer panel</title>
<style>
html { background: #202020; color: #e0e0e0; font-family: sans-serif; }
body { margin: 0; padding: 0.5rem; }
main { display: flex; flex-wrap: wrap; gap: 0.75rem; align-items: flex-start; }
#display { flex: 1 1 40rem; min-width: 0; }
#side { flex: 1 1 18rem; min-width: 0; }
#screen { margin: 0; padding: 0; line-height: 1.15; white-space: pre; overflow: hidden;
  font-family: "DejaVu Sans Mono", "Liberation Mono", Menlo, Consolas, monospace;
  font-size: 12px; background: #000; display: inline-block; }
#screen div { height: 1.15em; }
#screen span { display: inline-block; height: 1.15em; vertical-align: top; }
#screen.blink-off .blink { color: transparent; }
#screen .cursor { animation: cursor 0.5s steps(1) infinite alternate; }
@keyframes cursor { from { box-shadow: inset 0 -0.2em 0 0 #aaaaaa; } to { box-shadow: none; } }
#screen.stale { opacity: 0.5; }
#status { margin: 0.25rem 0; padding: 0.25rem 0.5rem; border-radius: 0.25rem; background: #2d4a2d; }
#status.stale { background: #7a1f1f; color: #fff; font-weight: bold; }
#commands button { font-size: 1.1rem; padding: 0.4rem 1rem; margin: 0.25rem 0.5rem 0.25rem 0; }
#command-result { margin-left: 0.5rem; }
h2 { font-size: 1rem; margin: 0.5rem 0 0.25rem; }
table { border-collapse: collapse; width: 100%; }
td, th { text-align: left; padding: 0.15rem 0.4rem; border-bottom: 1px solid #404040; }
td.legend, #events li { font-family: "DejaVu Sans Mono", "Liberation Mono", monospace; }
td.legend { white-space: pre; }
#events li { white-space: pre-wrap; }
.state-NO { color: #55ff55; } .state-AL { color: #ff5555; font-weight: bold; }
.state-AA { color: #ff5555; } .state-RN { color: #ffff55; font-weight: bold; }
#events ol { margin: 0; padding-left: 0; list-style: none; max-height: 24rem; overflow: auto; }
#events li { font-size: 0.8rem; padding: 0.1rem 0; border-bottom: 1px solid #404040; }
#events li.failed { color: #ff5555; }
td.trouble { color: #ffff55; font-weight: bold; }
#no-inputs { margin: 0.25rem 0; padding: 0.25rem 0.5rem; border-radius: 0.25rem;
  background: #7a5a00; color: #fff; font-weight: bold; }
)page";

constexpr std::string_view kBody = R"page(</style>
</head>
<body>
<main>
<section id="display" aria-label="Panel">
<pre id="screen" aria-label="The panel's screen"></pre>
<div id="status" role="status">Connecting to the panel&hellip;</div>
<div id="no-inputs" role="alert" hidden>No input: nothing answers the game port, so the panel watches no contact.</div>
<div id="commands" hidden>
<button type="button" id="acknowledge">Acknowledge (A)</button>
<button type="button" id="reset">Reset (R)</button>
<span id="command-result" role="status"></span>
</div>
</section>
<section id="side">
<section id="points"><h2>Points</h2>
<table><thead><tr><th>Point</th><th>State</th><th>Legend</th><th>Trouble</th></tr></thead><tbody id="point-rows"></tbody></table>
</section>
<section id="events"><h2>Last events, newest first</h2><ol id="event-list"></ol></section>
</section>
</main>
<script>
"use strict";
)page";

constexpr std::string_view kScript = R"page(
const token = new URLSearchParams(location.hash.slice(1)).get("token") || "";
const screenEl = document.getElementById("screen");
const statusEl = document.getElementById("status");
let etag = "";
let lastAnswer = performance.now();
let cycleStart = performance.now();

function authHeaders() {
  return token ? { "Authorization": "Bearer " + token } : {};
}

function element(tag, className, text) {
  const e = document.createElement(tag);
  if (className) e.className = className;
  if (text !== undefined) e.textContent = text;
  return e;
}

function showRows(rows) {
  const lines = rows.map(runs => {
    const line = element("div", "row");
    for (const [classes, text] of runs) line.appendChild(element("span", classes, text));
    return line;
  });
  screenEl.replaceChildren(...lines);
}

function showPoints(points) {
  const body = document.getElementById("point-rows");
  body.replaceChildren(...points.map(p => {
    const row = element("tr");
    row.appendChild(element("td", "", String(p.point)));
    row.appendChild(element("td", "state-" + p.code, p.code + " " + p.state));
    row.appendChild(element("td", "legend", p.legend));
    row.appendChild(element("td", p.trouble === "none" ? "" : "trouble", p.trouble === "none" ? "" : p.trouble));
    return row;
  }));
}

function showEvents(events) {
  const list = document.getElementById("event-list");
  if (events.length === 0) {
    list.replaceChildren(element("li", "", "No event recorded since the panel started."));
    return;
  }
  list.replaceChildren(...events.map(e => element("li", e.failed ? "failed" : "", e.failed ? e.line + "  (recording failed)" : e.line)));
}

function show(state) {
  showRows(state.rows);
  showPoints(state.points);
  showEvents(state.events);
  document.getElementById("no-inputs").hidden = !state.noInputs;
  document.getElementById("commands").hidden = !(state.commands && token);
}

function fit() {
  const probe = element("span", "", "0".repeat(80));
  probe.style.fontSize = "100px";
  screenEl.appendChild(probe);
  const width = probe.getBoundingClientRect().width / 100;
  probe.remove();
  const room = document.getElementById("display").clientWidth;
  const byWidth = room / width;
  const byHeight = (window.innerHeight - 16) / (25 * 1.15);
  const wide = window.innerWidth > window.innerHeight;
  screenEl.style.fontSize = Math.max(4, Math.floor(10 * (wide ? Math.min(byWidth, byHeight) : byWidth)) / 10) + "px";
}

function blink() {
  const into = (((performance.now() - cycleStart) % BLINK_CYCLE_MS) + BLINK_CYCLE_MS) % BLINK_CYCLE_MS;
  const shown = into < BLINK_CYCLE_MS / 2;
  screenEl.classList.toggle("blink-off", !shown);
  setTimeout(blink, (shown ? BLINK_CYCLE_MS / 2 : BLINK_CYCLE_MS) - into + 1);
}

function setStatus(stale, text) {
  statusEl.textContent = text;
  statusEl.classList.toggle("stale", stale);
  screenEl.classList.toggle("stale", stale);
}

async function poll() {
  try {
    const headers = authHeaders();
    if (etag) headers["If-None-Match"] = etag;
    const answer = await fetch("state", { headers, cache: "no-store" });
    if (answer.status === 401) {
      setStatus(true, token ? "The token in this page's address is not accepted."
                            : "This panel needs a token: open the address with #token=... at its end.");
    } else if (answer.ok || answer.status === 304) {
      const phase = Number(answer.headers.get("X-Blink-Phase-Ms"));
      if (Number.isFinite(phase)) cycleStart = performance.now() - phase;
      if (answer.status === 200) {
        etag = answer.headers.get("ETag") || "";
        show(await answer.json());
      }
      lastAnswer = performance.now();
      setStatus(false, "Live: updated " + new Date().toLocaleTimeString());
    }
  } catch (e) {
    // No answer: the notice below says so once it has lasted.
  }
  const silent = performance.now() - lastAnswer;
  if (silent > STALE_MS) {
    setStatus(true, "Not updating: no answer from the panel for " + Math.floor(silent / 1000) + " s.");
  }
  setTimeout(poll, POLL_MS);
}

async function command(name) {
  const result = document.getElementById("command-result");
  try {
    const answer = await fetch("command/" + name, { method: "POST", headers: authHeaders() });
    result.textContent = answer.status === 204 ? "Sent." : "Refused (" + answer.status + ").";
  } catch (e) {
    result.textContent = "Not sent: no answer.";
  }
}

document.getElementById("acknowledge").addEventListener("click", () => command("acknowledge"));
document.getElementById("reset").addEventListener("click", () => command("reset"));
window.addEventListener("resize", fit);
showRows([]);
fit();
blink();
poll();
</script>
</body>
</html>
)page";

}  // namespace

std::string PageHtml() {
  std::string page(kHead);
  for (const DosColour& colour : kDosColours) {
    page += ".fg-" + std::string(colour.name) + " { color: " + std::string(colour.rgb) + "; }\n";
    page +=
        ".bg-" + std::string(colour.name) + " { background: " + std::string(colour.rgb) + "; }\n";
  }
  page += kBody;
  page += "const POLL_MS = " + std::to_string(kPollMs) +
          ", STALE_MS = " + std::to_string(kStaleMs) +
          ", BLINK_CYCLE_MS = " + std::to_string(2 * kBlinkPhaseUs / 1000) + ";";
  page += kScript;
  return page;
}

}  // namespace zuduzer::web
