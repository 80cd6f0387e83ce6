#include "fuzz/targets.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "annunciator/live_scan.hpp"
#include "annunciator/private/annunciator.hpp"
#include "conffile/config_file.hpp"
#include "config/legends.hpp"
#include "config/private/config.hpp"
#include "config/settings.hpp"
#include "fakes/fake_platform.hpp"
#include "fakes/game_port_fixture.hpp"
#include "host/command_line.hpp"
#include "host/file_settings.hpp"
#include "platform/emulated_game_port.hpp"
#include "platform/line_input.hpp"
#include "platform/linux/gameport/contact_backends.hpp"
#include "platform/linux/gameport/game_port_backends.hpp"
#include "platform/terminal/cp437.hpp"
#include "platform/terminal/key_decoder.hpp"
#include "portcal/private/portcal.hpp"
#include "remote/mqtt/mqtt_contacts.hpp"
#include "remote/mqtt/payloads.hpp"
#include "remote/remote_parts.hpp"
#include "remote/web/web_request.hpp"
#include "text/text.hpp"

namespace zuduzer::fuzz {
namespace {

void Check(bool holds, const char* what) {
  if (!holds) throw InvariantBroken(what);
}

std::vector<std::string> Split(std::string_view bytes, char separator) {
  std::vector<std::string> parts;
  for (size_t start = 0; start <= bytes.size();) {
    size_t end = std::min(bytes.find(separator, start), bytes.size());
    parts.emplace_back(bytes.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// SETUP.DAT: any file loads; what loads derives run values within their ranges, and saves as
// seven canonical lines that load back to the same options.

constexpr std::array<int16_t Settings::*, 7> kSettingFields = {
    &Settings::alarmStyle, &Settings::resetStyle,      &Settings::printerOn, &Settings::fileOn,
    &Settings::voiceOn,    &Settings::autoAcknowledge, &Settings::autoReset};

bool SameSettings(const Settings& a, const Settings& b) {
  return std::all_of(kSettingFields.begin(), kSettingFields.end(),
                     [&](int16_t Settings::*field) { return a.*field == b.*field; });
}

bool IsCanonicalNumber(std::string_view text) {
  if (text == "0") return true;
  if (!text.empty() && text.front() == '-') text.remove_prefix(1);
  return !text.empty() && text.front() >= '1' && text.front() <= '9' &&
         text.find_first_not_of("0123456789") == std::string_view::npos;
}

void SetupDat(std::string_view bytes) {
  fake::Fixture f;
  f.fake.dir.Write("SETUP.DAT", bytes);
  LoadSettings(f.ctx);
  const Settings loaded = f.ctx.settings;
  for (bool demo : {false, true}) {
    f.ctx.settings = loaded;
    f.ctx.run = RunValues{};
    DeriveRunSettings(f.ctx, demo);
    const RunValues& run = f.ctx.run;
    Check(run.recorderMode >= NoMode && run.recorderMode <= PrinterMode, "recorder mode 0 to 3");
    Check(run.printerAvailable <= 1 && run.fileAvailable <= 1 && run.voiceAvailable <= 1,
          "the run flags are 0 or 1");
    if (!demo) Check(SameSettings(f.ctx.settings, loaded), "ALARM mode uses the options as stored");
    if (demo && loaded.autoAcknowledge == 1 && loaded.autoReset == 1) {
      Check(f.ctx.settings.alarmStyle == 0 && f.ctx.settings.resetStyle == 0 &&
                f.ctx.settings.voiceOn == 0,
            "the status-only sequence is silent in DEMO mode");
    }
  }

  f.ctx.settings = loaded;
  Check(SaveSettings(f.ctx), "the options can be saved");
  std::string saved = f.fake.dir.Read("SETUP.DAT");
  std::vector<std::string> lines = Split(saved, '\n');
  Check(lines.size() == 8 && lines.back().empty(), "seven lines, each ended");
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    Check(lines[i].size() > 1 && lines[i].back() == '\r', "lines end with CR LF");
    Check(IsCanonicalNumber(std::string_view(lines[i]).substr(0, lines[i].size() - 1)),
          "a plain decimal number on each line");
  }
  Context again{f.fake.platform};
  LoadSettings(again);
  Check(SameSettings(again.settings, loaded), "saved options load back equal");
}

// LEGEND.DAT: any file loads legends that fit their field and hold no line end; they are shown
// at their panel places, and the editor's form of them loads back equal.

void LegendDat(std::string_view bytes) {
  fake::Fixture f;
  f.fake.dir.Write("LEGEND.DAT", bytes);
  LoadLegends(f.ctx);
  std::string saved;
  for (int point = 1; point <= kPointCount; ++point) {
    const std::string& legend = f.ctx.legends[point];
    Check(legend.size() <= static_cast<size_t>(kLegendLength), "a legend has at most 18 bytes");
    Check(legend.find_first_of(std::string_view("\r\n\x1a", 3)) == std::string::npos,
          "a legend holds no line end and no end-of-file byte");
    int column = point <= 4 ? 21 : 59;
    int row = 8 + 2 * ((point - 1) % 4);
    Check(f.fake.Text(column, row, static_cast<int>(legend.size())) == legend,
          "each legend is shown at its panel place");
    saved += LegendFileLine(legend);
  }
  f.fake.dir.Write("LEGEND.DAT", saved);
  Context again{f.fake.platform};
  LoadLegends(again);
  for (int point = 1; point <= kPointCount; ++point) {
    Check(again.legends[point] == f.ctx.legends[point], "saved legends load back equal");
  }
}

// IOSET.DAT: any file loads without a word on the screen and at most one line in the log; the
// calibration tool's file of the same thresholds loads back equal and is not called damaged (only
// thresholds out of order, as a damaged file's zeros are, are named again).

void IosetDat(std::string_view bytes) {
  fake::Fixture f;
  f.fake.dir.Write("IOSET.DAT", bytes);
  Thresholds thresholds{};
  Check(LoadThresholds(f.ctx, thresholds) == io::kOk, "an existing file opens");
  Check(f.fake.logged.size() <= 1, "a damaged file is logged once");
  Check(f.fake.console.AllCells() == Console().AllCells(), "nothing is shown");

  f.fake.dir.Write("IOSET.DAT", ThresholdFileText(thresholds));
  f.fake.logged.clear();
  Thresholds back{};
  Check(LoadThresholds(f.ctx, back) == io::kOk && back == thresholds,
        "written thresholds load back equal");
  Check(f.fake.logged.empty() || (f.fake.logged.size() == 1 &&
                                  f.fake.logged[0].find("out of order") != std::string::npos),
        "a written file is whole");
}

// The simulated field's file: an accepted file gives each input the count its line documents; the
// same bytes replacing a running file are taken or refused as at the start; and a file of plain
// values written after any of them takes effect at the next measurement.

// ceil((24200 + 11 R) / 1000) reads, 65535 or more showing as -1 (docs/WIRING.md); computed in
// long double, which holds any 64-bit resistance's timer without overflow.
int16_t DocumentedCount(const InputValue& input) {
  int64_t reads = 65535;
  if (input.kind == InputValue::Kind::Count) reads = input.value;
  if (input.kind == InputValue::Kind::Ohms) {
    long double ns = 24200.0L + 11.0L * static_cast<long double>(input.value);
    if (ns < 65535000.0L) reads = static_cast<int64_t>(std::ceil(ns / 1000.0L));
  }
  return reads >= 65535 ? int16_t{-1} : static_cast<int16_t>(static_cast<uint16_t>(reads));
}

struct SimPort {
  fake::GamePortFixture f;
  std::filesystem::path path = f.fake.dir.Path() / "field.sim";
  std::unique_ptr<GamePort> backend;
  int writes = 0;

  // Each version gets a time stamp of its own, so that a change is always seen.
  void Write(std::string_view bytes) {
    f.fake.dir.Write("field.sim", bytes);
    std::filesystem::last_write_time(
        path, std::filesystem::file_time_type() + std::chrono::seconds(1000000000 + ++writes));
  }
  bool Start(std::string_view bytes) {
    Write(bytes);
    std::string error;
    backend = MakeGamePort("sim:" + path.string(), f.fake.clock, error);
    Check(backend != nullptr || !error.empty(), "a refused file says why");
    if (backend) f.port.target = backend.get();
    return backend != nullptr;
  }
  AxisCounts Replace(std::string_view bytes) {
    Write(bytes);
    f.fake.clock.Advance(kSimPollUs);
    return ReadGamePort(f.ctx);
  }
};

void SimFile(std::string_view bytes) {
  SimPort port;
  std::optional<AxisCounts> accepted;
  if (port.Start(bytes)) {
    accepted = ReadGamePort(port.f.ctx);
    std::vector<std::string> lines = Split(bytes, '\n');
    for (size_t i = 0; i < accepted->size(); ++i) {
      InputValue value;
      Check(i < lines.size() && ParseSimLine(lines[i], value), "accepted lines are valid");
      Check((*accepted)[i] == DocumentedCount(value), "an input reads as its line says");
    }
  }
  constexpr AxisCounts kBefore = {100, 200, 300, 400};
  Check(port.Start("count 100\ncount 200\ncount 300\ncount 400\n"), "a plain file is accepted");
  AxisCounts after = port.Replace(bytes);
  Check(after == accepted.value_or(kBefore), "a running file follows the rules of the start");
  int16_t plain = DocumentedCount(InputValue::Resistance(4700));
  Check(port.Replace("4700\n4700\n4700\n4700\n") == AxisCounts{plain, plain, plain, plain},
        "a change takes effect at the next measurement");
}

// The terminal's key decoder: how the bytes are split into reads changes nothing; every key is
// one the keyboard can deliver; a character of the upper code page comes only from well-formed
// UTF-8 among the bytes, and well-formed UTF-8 text reads as the text files read it.

bool IsDeliverableScan(uint8_t code) {
  static constexpr std::array<uint8_t, 10> kOthers = {
      scan::kHome, scan::kUp,   scan::kPgUp, scan::kLeft, scan::kRight,
      scan::kEnd,  scan::kDown, scan::kPgDn, scan::kIns,  scan::kDel};
  return (code >= scan::kF1 && code < scan::kF1 + 10) ||
         std::find(kOthers.begin(), kOthers.end(), code) != kOthers.end();
}

// Every UTF-8 form that the decoder may take for a byte of the upper code page (its glyph and
// the look-alikes people type for it).
const std::vector<std::string>& Utf8FormsOf(uint8_t byte) {
  static const auto forms = [] {
    std::map<uint8_t, std::vector<std::string>> table;
    for (char32_t cp = 0x80; cp < 0x10000; ++cp) {
      if (int code = Cp437FromCodePoint(cp); code >= 0x80) {
        std::string utf8;
        AppendUtf8(utf8, cp);
        table[static_cast<uint8_t>(code)].push_back(utf8);
      }
    }
    return table;
  }();
  static const std::vector<std::string> none;
  auto found = forms.find(byte);
  return found != forms.end() ? found->second : none;
}

// awaitReport: as while the start's check of the terminal waits for its answer, which gives
// what may begin the answer longer before it is dropped; the keys are the same either way.
std::vector<uint8_t> Decode(std::string_view bytes, uint8_t splitSeed, bool awaitReport = false) {
  KeyBuffer keys;
  KeyDecoder decoder(keys);
  decoder.AwaitCursorReport(awaitReport);
  uint32_t state = splitSeed;
  while (!bytes.empty()) {
    size_t chunk = bytes.size();
    if (splitSeed != 0) {
      state = state * 1103515245u + 12345u;
      chunk = std::min<size_t>(1 + (state >> 16) % 5, bytes.size());
    }
    decoder.Feed(bytes.substr(0, chunk));
    bytes.remove_prefix(chunk);
    const int timeoutMs = decoder.TimeoutMs();
    Check(timeoutMs == KeyDecoder::kEscapeTimeoutMs ||
              (awaitReport && timeoutMs == KeyDecoder::kReportRestTimeoutMs),
          "a pending sequence's time-out is one of the two");
  }
  decoder.Timeout();
  Check(!decoder.Pending(), "nothing is left pending after the time-out");
  std::vector<uint8_t> codes;
  while (!keys.Empty()) codes.push_back(keys.Pop());
  return codes;
}

void KeyDecoderTarget(std::string_view bytes) {
  if (bytes.empty()) return;
  // The first byte chooses how the rest is split into reads, and whether a report is awaited.
  uint8_t seed = static_cast<uint8_t>(bytes.front());
  bytes.remove_prefix(1);
  std::vector<uint8_t> keys = Decode(bytes, 0);
  Check(Decode(bytes, static_cast<uint8_t>(seed | 1), (seed & 2) != 0) == keys,
        "the split into reads changes no key");

  size_t from = 0;
  for (size_t i = 0; i < keys.size(); ++i) {
    uint8_t code = keys[i];
    if (code == 0) {
      Check(i + 1 < keys.size() && IsDeliverableScan(keys[i + 1]), "a known key's scan code");
      ++i;
      continue;
    }
    Check(code != '\n' && code != 0x7F, "a character the keyboard delivers");
    if (code < 0x80) continue;
    size_t best = std::string_view::npos;
    size_t length = 0;
    for (const std::string& form : Utf8FormsOf(code)) {
      size_t at = bytes.find(form, from);
      if (at < best) best = at, length = form.size();
    }
    Check(best != std::string_view::npos, "an upper character comes from its UTF-8 form");
    from = best + length;
  }

  bool plainText = std::none_of(bytes.begin(), bytes.end(), [](char ch) {
    return static_cast<uint8_t>(ch) < 0x20 || ch == 0x7F;
  });
  bool ascii = std::all_of(bytes.begin(), bytes.end(),
                           [](char ch) { return static_cast<uint8_t>(ch) < 0x80; });
  if (plainText && (ascii || IsMultiByteUtf8(bytes))) {
    std::vector<uint8_t> expected;
    for (size_t pos = 0; pos < bytes.size();) {
      char32_t cp = 0;
      pos += DecodeUtf8(bytes, pos, cp);
      if (int code = Cp437FromCodePoint(cp); code >= 0)
        expected.push_back(static_cast<uint8_t>(code));
    }
    Check(keys == expected, "UTF-8 text reads as the text files read it");
  }
}

// The command line: whatever it accepts, written out again in either option form, reads back
// equal, and every word reaches the program in order.

void CommandLineTarget(std::string_view bytes) {
  std::vector<std::string> args = Split(bytes, '\0');
  if (args.size() > 64) return;
  CommandLine line = ParseCommandLine(args);
  if (!line.error.empty()) return;

  size_t at = 0;
  for (const std::string& word : line.words) {
    while (at < args.size() && args[at] != word) ++at;
    Check(at < args.size(), "the words come from the arguments, in order");
    ++at;
  }
  // Both ways of giving an option's value.
  for (bool joined : {true, false}) {
    std::vector<std::string> again;
    for (auto [name, value] : {std::pair<const char*, const std::string*>{"audio", &line.audio},
                               {"printer", &line.printer},
                               {"gameport", &line.gamePort},
                               {"directory", &line.directory}}) {
      if (value->empty()) continue;
      if (joined) {
        again.push_back(std::string("--") + name + "=" + *value);
      } else {
        again.push_back(std::string("--") + name);
        again.push_back(*value);
      }
    }
    if (line.help) again.emplace_back(joined ? "--help" : "-h");
    if (line.version) again.emplace_back(joined ? "--version" : "-V");
    again.emplace_back("--");
    again.insert(again.end(), line.words.begin(), line.words.end());
    CommandLine back = ParseCommandLine(again);
    Check(back.error.empty() && back.audio == line.audio && back.printer == line.printer &&
              back.gamePort == line.gamePort && back.directory == line.directory &&
              back.help == line.help && back.version == line.version && back.words == line.words,
          "an accepted command line written out again reads back equal");
  }
}

// The line editor fed as keys (in the legend editor's entry field): the line has no control
// character and at most 255 bytes, it is echoed where it was typed, Enter ends it and later keys
// stay, and as a legend it saves and loads back as typed.

void LineInputTarget(std::string_view bytes) {
  constexpr int kColumn = 16;
  constexpr int kRow = 19;
  fake::Fixture f;
  Console& console = f.ctx.console;
  console.WriteAt(1, kRow, std::string(80, '#'));
  console.GotoXY(kColumn, kRow);
  f.fake.keyboard.Type(bytes);
  f.fake.keyboard.Type("\r\r");  // the first may be taken as the scan code of a last 0

  size_t typed = 0;  // characters typed before the first Enter, an upper bound of the line
  size_t enter = 0;
  for (; enter < bytes.size() && bytes[enter] != '\r'; ++enter) {
    if (bytes[enter] == '\0') {
      ++enter;
    } else if (static_cast<uint8_t>(bytes[enter]) >= 32) {
      ++typed;
    }
  }

  std::string line = ReadLine(console, f.fake.keyboard);
  Check(line.size() <= 255, "at most 255 bytes");
  Check(
      std::none_of(line.begin(), line.end(), [](char ch) { return static_cast<uint8_t>(ch) < 32; }),
      "no control character in a typed line");
  if (typed < static_cast<size_t>(Console::kColumns - kColumn)) {
    Check(console.TextAt(kColumn, kRow, static_cast<int>(line.size())) == line,
          "the line is echoed where it is typed");
  }
  size_t left = 0;
  while (f.fake.keyboard.KeyPressed()) {
    f.fake.keyboard.ReadKey();
    ++left;
  }
  // What follows the Enter, of the bytes and the two added ones.
  size_t expectedLeft = enter < bytes.size() ? bytes.size() - enter + 1 : enter == bytes.size();
  Check(left == expectedLeft, "the keys after Enter are left for later");

  std::string legend = line.substr(0, kLegendLength);
  f.fake.dir.Write("LEGEND.DAT", LegendFileLine(legend));
  LoadLegends(f.ctx);
  Check(f.ctx.legends[1] == legend, "a typed legend reads back as typed");
}

// A web request: method, path, authorization, host and token, one per line. Whatever the bytes,
// a command or the state document is granted only with the right token where one is set, a
// command never without one, and a request naming another host never on a loopback server (a
// request with no Host at all, as HTTP/1.0 allows, names none).
void WebRequestTarget(std::string_view bytes) {
  std::vector<std::string> fields = Split(bytes, '\n');
  fields.resize(6);
  const web::AccessRules rules{fields[4], fields[5].empty()};
  const web::RequestHead head{fields[0], fields[1], fields[2], fields[3]};
  const web::Decision decision = web::Decide(head, rules);
  const bool granted = decision.status == 200 || decision.status == 204;
  const bool tokenGiven =
      !rules.token.empty() && web::BearerToken(head.authorization) == rules.token;
  if (granted && decision.route != web::Route::Page) {
    Check(rules.token.empty() || tokenGiven, "the state or a command without the token");
  }
  if (granted &&
      (decision.route == web::Route::Acknowledge || decision.route == web::Route::Reset)) {
    Check(tokenGiven, "a command on a read-only server");
  }
  if (granted && rules.loopbackOnly) {
    Check(head.host.empty() || web::IsLoopbackHost(head.host), "another host served on loopback");
  }
  web::ListenAddress address;
  std::string why;
  if (web::ParseListenAddress(fields[1], address, why)) {
    Check(address.port >= 0 && address.port <= 65535, "a port out of range");
  }
  if (web::CheckToken(fields[4], why)) {
    Check(fields[4].size() >= 16 && fields[4].size() <= 256, "a token of the wrong length");
  }
}

// The configuration file: any text is either settings or an error naming the file and a line;
// what is accepted holds only values its keys allow, and reads the same a second time.
void ConfigFileTarget(std::string_view bytes) {
  FileSettings settings(kRemoteParts);
  std::string error;
  if (!ParseFileSettings(bytes, "fuzz.conf", settings, error)) {
    Check(error.starts_with("fuzz.conf:") && error.size() > 10 && std::isdigit(error[10]),
          "an error that names no file and line");
    return;
  }
  const MqttSettings& m = SettingsOf<MqttSettings>(settings, kMqttPart);
  BrokerAddress address;
  std::string why;
  Check(m.broker.empty() || ParseBrokerUrl(m.broker, address, why), "a broker that is no URL");
  Check((m.keepAliveS == 0 || (m.keepAliveS >= 5 && m.keepAliveS <= 3600)) && m.queue >= 1,
        "a number out of range");
  for (const MqttContact& contact : m.contacts) {
    Check(contact.topic.find_first_of("+#") == std::string::npos, "a wildcard in a topic");
    Check(contact.silenceS >= 0, "a negative silence");
  }
  FileSettings again(kRemoteParts);
  const MqttSettings& n = SettingsOf<MqttSettings>(again, kMqttPart);
  Check(ParseFileSettings(bytes, "fuzz.conf", again, error) && n.broker == m.broker &&
            n.password == m.password && n.contacts[0].topic == m.contacts[0].topic,
        "the same text read twice differs");
}

// Payloads from a broker: the first byte picks the topic (a JSON sensor's state, a plain
// sensor's state, the JSON sensor's availability, the command topic, the bridge's state), the
// rest is the payload. Contacts stay within their three states, a contact is unknown exactly
// while its point has a trouble, a reading that is neither closed nor open changes nothing, and
// a command is only ever A, R or V.
void MqttPayloadTarget(std::string_view bytes) {
  if (bytes.empty()) return;
  std::array<MqttContact, 8> sensors{};
  sensors[0] = {"z2m/door", "contact", "true", "false", "z2m/door/availability", 0};
  sensors[1] = {"esp/window", "", "CLOSED", "OPEN", "", 0};
  static constexpr const char* kTopics[] = {"z2m/door", "esp/window", "z2m/door/availability",
                                            "panel/command", "z2m/bridge/state"};
  std::string_view topic = kTopics[static_cast<uint8_t>(bytes[0]) % std::size(kTopics)];
  std::string_view payload = bytes.substr(1);
  MqttContacts contacts(sensors, "z2m/bridge/state");
  contacts.OnConnection(true);
  contacts.OnMessage("esp/window", "closed");
  contacts.OnMessage("z2m/door", R"({"contact":true})");
  ContactStates before = contacts.Contacts();
  contacts.OnMessage(topic, payload);
  ContactStates after = contacts.Contacts();
  for (size_t i = 2; i < after.size(); ++i) Check(after[i] == Contact::Closed, "a point moved");
  for (Contact c : after) {
    Check(c == Contact::Unknown || c == Contact::Closed || c == Contact::Open, "a bad state");
  }
  PointTroubles troubles = contacts.Troubles();
  for (size_t i = 0; i < after.size(); ++i) {
    Check((troubles[i] != InputTrouble::None) == (after[i] == Contact::Unknown),
          "a contact unknown without a trouble, or a trouble with a known contact");
  }
  if (topic == "esp/window") {
    std::string word;
    for (char ch : payload) word += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    while (!word.empty() && std::isspace(static_cast<unsigned char>(word.back()))) word.pop_back();
    while (!word.empty() && std::isspace(static_cast<unsigned char>(word.front())))
      word.erase(0, 1);
    Contact expected = word == "closed" ? Contact::Closed
                       : word == "open" ? Contact::Open
                                        : before[1];
    Check(after[1] == expected, "a plain payload read wrongly");
  }
  if (std::optional<uint8_t> key = CommandKey(payload)) {
    Check(*key == 'A' || *key == 'R' || *key == 'V', "a command that is not A, R or V");
  }
  const ParsedCommand command = ParseCommand(payload);
  const size_t idSize = command.id.is_string() ? command.id.get_ref<const std::string&>().size()
                                               : command.id.dump().size();
  Check(command.name.size() <= 32 && idSize <= 64, "a command's echo not cut short");
  Check((command.key == 0) != command.why.empty(), "a command refused without a reason");
  // The result echoes the id as the command had it, a text or a number.
  const nlohmann::json result = nlohmann::json::parse(CommandResultJson(
      command.name, command.id, command.key == 0 ? CommandOutcome::Refused : CommandOutcome::Taken,
      command.why, "2024-05-01T12:00:00.000+00:00"));
  // (A text cut short may end inside a UTF-8 sequence, which the result replaces.)
  const auto replaced = [](const nlohmann::json& id) {
    return nlohmann::json::parse(id.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  };
  Check(command.id.is_null() ? !result.contains("id") : result["id"] == replaced(command.id),
        "a command's id echoed otherwise than sent");
}

// An outside text (a notify command's output, a payload) as the log shows it: printable ASCII
// only, and read back (each \xNN as its byte) the text as far as it was kept.
void LogTextTarget(std::string_view bytes) {
  constexpr size_t kMost = 64;
  const std::string shown = text::Printable(bytes, kMost);
  Check(std::all_of(shown.begin(), shown.end(), [](char ch) { return ch >= 0x20 && ch < 0x7F; }),
        "a byte the log would show as it is");
  std::string back;
  for (size_t at = 0; at < shown.size(); ++at) {
    if (shown[at] == '\\') {
      Check(at + 3 < shown.size() && shown[at + 1] == 'x', "a \\ that begins no \\xNN");
      back += static_cast<char>(std::stoi(shown.substr(at + 2, 2), nullptr, 16));
      at += 3;
    } else {
      back += shown[at];
    }
  }
  const bool cut = bytes.size() > kMost;
  if (cut) back.erase(back.size() - 3);  // the "..."
  Check(back == bytes.substr(0, kMost) && (!cut || shown.ends_with("...")),
        "the log's text reads back otherwise than received");
}

// The contact backends' option value (buttons:..., gpio:...): whatever is accepted names eight
// lines for GPIO, a debounce within its range and a joystick number that is not negative.
void ContactChoiceTarget(std::string_view bytes) {
  ContactSettings settings;
  std::string error;
  const std::string choice(bytes);
  if (!ParseContactChoice(choice, settings, error)) {
    Check(!error.empty(), "a refused value without a reason");
    return;
  }
  Check(settings.buttons.joystick >= 0, "a negative joystick");
  Check(settings.gpio.debounceMs <= kMaxDebounceMs, "a debounce out of range");
  if (choice.starts_with("gpio")) {
    Check(!settings.gpio.chip.empty() && settings.gpio.lines.size() == 8, "gpio without 8 lines");
  }
}

constexpr std::array<Target, 12> kTargets = {{
    {"setup_dat", SetupDat},
    {"legend_dat", LegendDat},
    {"ioset_dat", IosetDat},
    {"sim_file", SimFile},
    {"key_decoder", KeyDecoderTarget},
    {"command_line", CommandLineTarget},
    {"line_input", LineInputTarget},
    {"web_request", WebRequestTarget},
    {"config_file", ConfigFileTarget},
    {"mqtt_payload", MqttPayloadTarget},
    {"contact_choice", ContactChoiceTarget},
    {"log_text", LogTextTarget},
}};

}  // namespace

std::span<const Target> Targets() {
  return kTargets;
}

}  // namespace zuduzer::fuzz
