/*
 * Puts together the mirror's one HTML page from three fixed texts, with the panel's name, the
 * colour rules and the timing constants written in between. The page holds no panel state of its
 * own: in the browser, poll fetches the state document, show spreads it over the screen, points,
 * events and banners, and the next poll is set once that one has finished. Two timers run beside
 * it, blink for the flashing text and watch for a panel that has gone silent. They share
 * lastAnswer, refusal and cycleStart with poll, which sets them from each answer.
 */
#include "remote/web/web_page.hpp"

#include <string_view>

#include "outbox/report.hpp"
#include "remote/web/web_document.hpp"

namespace zuduzer::web {
namespace {

// Ends inside the open style element, so that PageHtml can add the colour rules before kBody
// closes it. Those rules come later in the sheet, yet "#screen.blink-off .blink" still wins over a
// cell's fg- class, because a selector with an id outranks one with a class alone; blinking text
// thus vanishes while its background stays. The state- classes are completed by the point's code
// from the document, so a new code needs a rule here. The empty data: icon spares the server a
// browser's request for a favicon.
constexpr std::string_view kHead = R"page(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<meta name="referrer" content="no-referrer">
<link rel="icon" href="data:,">
<title>TITLE</title>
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
#alerts-line { margin: 0.25rem 0; font-size: 0.9rem; }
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
#no-inputs, .banner { margin: 0.25rem 0; padding: 0.25rem 0.5rem; border-radius: 0.25rem;
  background: #7a5a00; color: #fff; font-weight: bold; }
.banner.fault { background: #8b1a1a; }
)page";

// Closes the style element and ends inside the open script, where PageHtml writes the constants.
// "use strict" has to remain the script's first statement, or it no longer counts as a directive.
// The script stands after the markup because it looks elements up by id as soon as it runs; an id
// changed here must change there too. The command buttons start hidden, and show reveals them only
// when the document allows commands and the page's address carries a token. The "Connecting" text
// stays until the first answer or until watch has something to report.
constexpr std::string_view kBody = R"page(</style>
</head>
<body>
<main>
<section id="display" aria-label="Panel">
<pre id="screen" aria-label="The panel's screen"></pre>
<div id="status" role="status">Connecting to the panel&hellip;</div>
<div id="no-inputs" role="alert" hidden>No input: nothing answers the game port, so the panel watches no contact.</div>
<div id="problems" role="alert"></div>
<div id="commands" hidden>
<button type="button" id="acknowledge">Acknowledge (A)</button>
<button type="button" id="reset">Reset (R)</button>
<span id="command-result" role="status"></span>
</div>
<div id="alerts-line"><label><input type="checkbox" id="alerts"> Alert me to a new alarm while this page is in the background (a tone and a notification)</label></div>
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

// At most one state request is under way, since poll sets its successor only at its end. After a
// good answer the next goes out at once and waits at the server; with #poll, or after a refusal or
// failure, it comes POLL_MS later. The ETag sent back lets the server answer 304: the drawn
// document then stays, but the blink phase and the time of the last answer are still renewed. A
// refusal counts as an answer too, so watch shows its text rather than counting seconds of
// silence. A request held longer than STALE_MS is aborted.
constexpr std::string_view kScript = R"page(
const token = new URLSearchParams(location.hash.slice(1)).get("token") || "";
const screenEl = document.getElementById("screen");
const statusEl = document.getElementById("status");
const alertsEl = document.getElementById("alerts");
let etag = "";
let lastAnswer = performance.now();
let cycleStart = performance.now();
let refusal = "";  // what the server's last refusal said; cleared by a document
let codes = [];    // each point's code as last shown
let audio = null;

function authHeaders() {
  return token ? { "Authorization": "Bearer " + token } : {};
}

function element(tag, className, text) {
  const e = document.createElement(tag);
  if (className) e.className = className;
  if (text !== undefined) e.textContent = text;
  return e;
}

// Only the rows that changed are built again: a key changes a few of the 25.
let shownRows = [];  // each row's runs as last shown, as one text
function showRows(rows) {
  if (rows.length !== shownRows.length) {
    screenEl.replaceChildren();
    shownRows = [];
  }
  rows.forEach((runs, i) => {
    const text = runs.map(([classes, chars]) => classes + "\u0001" + chars).join("\u0002");
    if (text === shownRows[i]) return;
    const line = element("div", "row");
    for (const [classes, chars] of runs) line.appendChild(element("span", classes, chars));
    if (i < screenEl.children.length) screenEl.children[i].replaceWith(line);
    else screenEl.appendChild(line);
    shownRows[i] = text;
  });
}

function showPoints(points) {
  const body = document.getElementById("point-rows");
  body.replaceChildren(...points.map(p => {
    const row = element("tr");
    row.id = "point-" + p.point;
    row.appendChild(element("td", "", String(p.point)));
    row.appendChild(element("td", "state-" + p.code, p.code + " " + p.state));
    row.appendChild(element("td", "legend", p.legend));
    row.appendChild(element("td", p.trouble === "none" ? "" : "trouble", p.trouble === "none" ? "" : p.trouble));
    return row;
  }));
}

// The panel's own faults, which its screen shows only at the console: a recorder's part that
// cannot write, and inputs whose wire is open (cut or loose), so that their points cannot alarm.
const PART_FAULTS = { "event-file": "The event file cannot be written", "printer": "The printer cannot print" };
function showProblems(problems, points) {
  const banners = problems.map(p =>
    element("div", "banner fault", (PART_FAULTS[p.part] || p.part) + ": " + p.cause + "."));
  const open = points.filter(p => p.trouble === "input-open").map(p => p.point);
  if (open.length > 0) {
    banners.push(element("div", "banner fault", "Input open: " +
      (open.length === 1 ? "point " : "points ") + open.join(", ") +
      " cannot alarm; the wire of " + (open.length === 1 ? "its" : "their") + " input is cut or loose."));
  }
  document.getElementById("problems").replaceChildren(...banners);
}

function showEvents(events) {
  const list = document.getElementById("event-list");
  if (events.length === 0) {
    list.replaceChildren(element("li", "", "No event since the panel started."));
    return;
  }
  list.replaceChildren(...events.map(e => {
    const text = e.time + "  #" + e.seq + "  point " + e.point + "  " + e.legend.trimEnd() + "  " +
                 e.kind + " (" + e.source + ")" + (e.failed ? "  (recording failed)" : "");
    return element("li", e.failed ? "failed" : "", text);
  }));
}

function alertNewAlarms(points) {
  const fresh = points.filter(p => p.code === "AL" && codes[p.point] !== undefined && codes[p.point] !== "AL");
  for (const p of points) codes[p.point] = p.code;
  if (!alertsEl.checked || !document.hidden || fresh.length === 0) return;
  if (audio) {
    const tone = audio.createOscillator();
    const gain = audio.createGain();
    tone.frequency.value = 880;
    gain.gain.value = 0.2;
    tone.connect(gain).connect(audio.destination);
    tone.start();
    tone.stop(audio.currentTime + 0.4);
  }
  if ("Notification" in window && Notification.permission === "granted") {
    for (const p of fresh) {
      new Notification(document.title + ": ALARM", { body: "Point " + p.point + " " + p.legend.trimEnd(), tag: "zuduzer-" + p.point });
    }
  }
}

// With #trace in the address, each document's codes and the moment they reach the page's DOM go
// to the browser's console (for measuring, as web_bench does).
const trace = new URLSearchParams(location.hash.slice(1)).has("trace");
// With #poll the page asks every POLL_MS instead of waiting for each document: for a proxy that
// cuts requests it holds, and for a headless browser's virtual time, which a held request stops.
const polling = new URLSearchParams(location.hash.slice(1)).has("poll");

function show(state) {
  showRows(state.rows);
  showPoints(state.points);
  if (trace) {
    console.log("zuduzer-trace " + state.points.map(p => p.code).join(",") + " at " +
                (performance.timeOrigin + performance.now()).toFixed(3));
  }
  showEvents(state.events);
  if (state.name) document.title = state.name;
  document.getElementById("no-inputs").hidden = !state.noInputs;
  showProblems(state.problems || [], state.points);
  document.getElementById("commands").hidden = !(state.commands && token);
  alertNewAlarms(state.points);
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

// Looked at on a timer of its own, so that a request that never settles (a stopped panel, a
// frozen machine, a lost network) is noticed as well as one that fails.
function watch() {
  const silent = performance.now() - lastAnswer;
  if (silent > STALE_MS) {
    setStatus(true, "Not updating: no answer from the panel for " + Math.floor(silent / 1000) + " s.");
  } else if (refusal) {
    setStatus(true, refusal);
  }
}

async function poll() {
  let again = POLL_MS;
  const abort = new AbortController();
  const limit = setTimeout(() => abort.abort(), STALE_MS);
  try {
    const headers = authHeaders();
    if (etag) headers["If-None-Match"] = etag;
    const answer = await fetch(polling ? "state" : "state?wait",
                               { headers, cache: "no-store", signal: abort.signal });
    if (answer.status === 401) {
      refusal = token ? "The token in this page's address is not accepted."
                      : "This panel needs a token: open the address with #token=... at its end.";
    } else if (answer.status === 403) {
      refusal = "Refused: this address may not read the panel (open it by the address the panel is served at).";
    } else if (answer.status === 429) {
      refusal = "Refused: too many pages are open on this panel; close some and reload.";
    } else if (answer.ok || answer.status === 304) {
      const phase = Number(answer.headers.get("X-Blink-Phase-Ms"));
      if (Number.isFinite(phase)) cycleStart = performance.now() - phase;
      if (answer.status === 200) {
        etag = answer.headers.get("ETag") || "";
        show(await answer.json());
      }
      refusal = "";
      again = polling ? POLL_MS : 0;
      setStatus(false, "Live: updated " + new Date().toLocaleTimeString());
    } else {
      refusal = "The panel answered " + answer.status + ".";
    }
    lastAnswer = performance.now();
  } catch (e) {
    // No answer, or none in time: the watch says so once it has lasted.
  }
  clearTimeout(limit);
  watch();
  setTimeout(poll, again);
}

async function command(name) {
  const result = document.getElementById("command-result");
  result.textContent = "Waiting for the panel…";
  try {
    const answer = await fetch("command/" + name, { method: "POST", headers: authHeaders() });
    if (answer.status === 200) {
      const r = await answer.json();
      result.textContent = r.result === "taken" ? "Taken by the panel."
                         : (r.result === "expired" ? "Expired: " : "Refused: ") + r.reason + ".";
    } else {
      result.textContent = "Refused (" + answer.status + ").";
    }
  } catch (e) {
    result.textContent = "Not sent: no answer.";
  }
}

alertsEl.checked = localStorage.getItem("zuduzer-alerts") === "on";
alertsEl.addEventListener("change", () => {
  localStorage.setItem("zuduzer-alerts", alertsEl.checked ? "on" : "off");
  // Sound and notifications are allowed only after a person's gesture, such as this one.
  if (alertsEl.checked) {
    if (!audio && window.AudioContext) audio = new AudioContext();
    if ("Notification" in window && Notification.permission === "default") Notification.requestPermission();
  }
});
document.addEventListener("pointerdown", () => {
  if (alertsEl.checked && !audio && window.AudioContext) audio = new AudioContext();
}, { once: true });
document.getElementById("acknowledge").addEventListener("click", () => command("acknowledge"));
document.getElementById("reset").addEventListener("click", () => command("reset"));
window.addEventListener("resize", fit);
showRows([]);
fit();
blink();
setInterval(watch, 500);
poll();
</script>
</body>
</html>
)page";

}  // namespace

// The result depends only on the name and on constants, not on the panel's state, which the page
// fetches for itself. The title set here shows until the first document arrives; show then takes
// the document's name if that is not empty. An empty name is allowed and gives an empty title
// until then.
std::string PageHtml(std::string_view name) {
  std::string title;
  // One pass over the bytes, so the ampersand of an entity written here is not escaped again: in
  // "A&B" only the original ampersand is replaced. UTF-8 bytes pass through unchanged. Quotes need
  // no escape because the name lands in an element's text; used inside an attribute, it would need
  // them escaped as well.
  for (char ch : name) {
    if (ch == '<')
      title += "&lt;";
    else if (ch == '>')
      title += "&gt;";
    else if (ch == '&')
      title += "&amp;";
    else
      title += ch;
  }
  std::string page(kHead);
  // The 5 is the length of the placeholder. Should kHead lose the word TITLE, find returns npos
  // and replace throws std::out_of_range. Only the first match is replaced, so a name that itself
  // contains TITLE is left as it is, and no earlier text in kHead may hold the word in capitals.
  page.replace(page.find("TITLE"), 5, title);
  // Two rules for each colour, for example .fg-red and .bg-red, both with #aa0000. CellClasses
  // builds the same class names from the same table, so a cell's classes find their rules without
  // a second list.
  for (const DosColour& colour : kDosColours) {
    page += ".fg-" + std::string(colour.name) + " { color: " + std::string(colour.rgb) + "; }\n";
    page +=
        ".bg-" + std::string(colour.name) + " { background: " + std::string(colour.rgb) + "; }\n";
  }
  page += kBody;
  // The script uses these names while it loads, so they must be declared ahead of kScript.
  // Blinking has two equal phases, hence the doubling, done before the division so that half
  // milliseconds are not lost: 266500 µs gives 533, not 532. The script reckons from the phase
  // that the server sends: with a cycle of 1000 ms, a phase of 400 puts cycleStart 400 ms back,
  // and blink hides the text 101 ms later, 1 ms past the half so that the timer does not fire just
  // short of it.
  page += "const POLL_MS = " + std::to_string(kPollMs) +
          ", STALE_MS = " + std::to_string(kStaleMs) +
          ", BLINK_CYCLE_MS = " + std::to_string(2 * kBlinkPhaseUs / 1000) + ";";
  // Two parts of the script need care when changed. alertNewAlarms records each point's code
  // before it decides whether to sound, and ignores points it has no code for; a point already at
  // AL when the page opens raises no alert, while a later change from NO to AL does, if the box is
  // ticked and the page hidden. fit measures 80 zeros at 100px to learn the screen's width per
  // pixel of font size: if they take 4800 pixels, that is 48, and 720 pixels of room give a 15px
  // font. The window's height limits the size only in landscape.
  page += kScript;
  return page;
}

}  // namespace zuduzer::web
