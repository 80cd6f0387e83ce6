#include "fakes/fake_platform.hpp"

#include <fstream>
#include <random>
#include <sstream>

#include "platform/program_exit.hpp"

namespace zuduzer::fake {

void FakeClock::Advance(uint64_t us) {
  nowUs_ += us;
  if (nowUs_ > limitUs) throw ScriptExhausted("virtual time limit passed");
}

void FakeClock::DelayMs(int n) {
  if (n <= 0) return;
  totalDelayMs += static_cast<uint64_t>(n);
  Advance(static_cast<uint64_t>(n) * 1000);
}

void FakeClock::SpendUs(double us) {
  spentFractionUs_ += us;
  if (spentFractionUs_ < 1) return;
  // Truncation is the floor of a positive value, and far cheaper than std::floor: the game
  // port and the speech spend time millions of times a simulated day.
  const auto whole = static_cast<uint64_t>(spentFractionUs_);
  spentFractionUs_ -= static_cast<double>(whole);
  Advance(whole);
}

int64_t DaysFromCivil(int year, int month, int day) {
  const int64_t y = year - (month <= 2 ? 1 : 0);
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yearOfEra = y - era * 400;
  const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

namespace {

constexpr int64_t kUsPerDay = 86400ll * 1000000;

void CivilFromDays(int64_t days, LocalDateTime& date) {
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const int64_t dayOfEra = days - era * 146097;
  const int64_t yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const int64_t shifted = (5 * dayOfYear + 2) / 153;
  date.day = static_cast<int>(dayOfYear - (153 * shifted + 2) / 5 + 1);
  date.month = static_cast<int>(shifted < 10 ? shifted + 3 : shifted - 9);
  date.year = static_cast<int>(yearOfEra + era * 400 + (date.month <= 2 ? 1 : 0));
}

}  // namespace

int64_t FakeClock::LocalUs() const {
  const int64_t startUs =
      ((start.hour * 60ll + start.minute) * 60 + start.second) * 1000000 + start.microsecond;
  return startUs + static_cast<int64_t>(nowUs_) + wallStepUs_;
}

uint32_t FakeClock::BiosTicks() {
  const int64_t intoDay = (LocalUs() % kUsPerDay + kUsPerDay) % kUsPerDay;
  return TicksSinceMidnight(static_cast<double>(intoDay) / 1e6);
}

LocalDateTime FakeClock::LocalNow() {
  const int64_t local = LocalUs();
  int64_t days = local / kUsPerDay;
  int64_t intoDay = local % kUsPerDay;
  if (intoDay < 0) {
    intoDay += kUsPerDay;
    --days;
  }
  LocalDateTime now = start;
  CivilFromDays(DaysFromCivil(start.year, start.month, start.day) + days, now);
  // The weekday runs on from the start's, whatever date a test gave with it.
  now.dayOfWeek = static_cast<int>(((start.dayOfWeek + days) % 7 + 7) % 7);
  const int64_t seconds = intoDay / 1000000;
  now.hour = static_cast<int>(seconds / 3600);
  now.minute = static_cast<int>(seconds / 60 % 60);
  now.second = static_cast<int>(seconds % 60);
  now.microsecond = static_cast<int>(intoDay % 1000000);
  return now;
}

void FakeKeyboard::TypeAt(uint64_t atMs, std::string_view text) {
  for (char ch : text) script_.push_back({atMs * 1000, static_cast<uint8_t>(ch)});
}

void FakeKeyboard::TypeScanAt(uint64_t atMs, uint8_t scanCode) {
  script_.push_back({atMs * 1000, 0});
  script_.push_back({atMs * 1000, scanCode});
}

void FakeKeyboard::ReleaseDue() {
  while (!script_.empty() && script_.front().timeUs <= clock_.NowUs()) {
    buffer_.PushChar(script_.front().code);
    script_.pop_front();
  }
}

bool FakeKeyboard::KeyPressed() {
  ReleaseDue();
  if (buffer_.Empty() && script_.empty() && onIdle) onIdle();
  ReleaseDue();
  if (!buffer_.Empty()) return true;
  clock_.Advance(1000);
  ReleaseDue();
  return false;
}

uint8_t FakeKeyboard::ReadKey() {
  ReleaseDue();
  if (buffer_.Empty() && script_.empty() && onIdle) onIdle();
  ReleaseDue();
  if (buffer_.Empty()) {
    if (script_.empty())
      throw ScriptExhausted("the program waits for a key the script never types");
    clock_.Advance(script_.front().timeUs - clock_.NowUs());
    ReleaseDue();
  }
  return buffer_.Pop();
}

void FakeKeyboard::Flush() {
  ReleaseDue();
  buffer_.Clear();
}

int FakePrinter::WriteLine(std::string_view line) {
  int result = 0;
  if (!results.empty()) {
    result = results.front();
    results.pop_front();
  }
  if (result == 0) lines.emplace_back(line);
  return result;
}

TempDir::TempDir() {
  std::random_device rd;
  auto base = std::filesystem::temp_directory_path();
  for (;;) {
    path_ = base / ("zuduzer-test-" + std::to_string(rd()));
    if (std::filesystem::create_directory(path_)) break;
  }
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void TempDir::Write(std::string_view name, std::string_view bytes) const {
  std::ofstream out(path_ / std::string(name), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string TempDir::Read(std::string_view name) const {
  std::ifstream in(path_ / std::string(name), std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool TempDir::Exists(std::string_view name) const {
  return std::filesystem::exists(path_ / std::string(name));
}

std::optional<int> ScriptedFiles::Scripted(Operation operation) {
  ++calls[operation];
  std::deque<int>& queued = results[operation];
  if (!queued.empty()) {
    int result = queued.front();
    queued.pop_front();
    return result;
  }
  if (operation != kRead && writeFault != 0) return writeFault;
  return std::nullopt;
}

int ScriptedFiles::Read(std::string_view name, std::string& contents) {
  if (auto result = Scripted(kRead)) return *result;
  return inner_.Read(name, contents);
}

int ScriptedFiles::Create(std::string_view name, std::string_view contents) {
  if (auto result = Scripted(kCreate)) return *result;
  return inner_.Create(name, contents);
}

int ScriptedFiles::Replace(std::string_view name, std::string_view contents) {
  if (auto result = Scripted(kReplace)) return *result;
  return inner_.Replace(name, contents);
}

int ScriptedFiles::ProbeCreate(std::string_view name, size_t bytes) {
  if (auto result = Scripted(kProbeCreate)) return *result;
  return inner_.ProbeCreate(name, bytes);
}

int ScriptedFiles::Rename(std::string_view from, std::string_view to) {
  if (auto result = Scripted(kRename)) return *result;
  return inner_.Rename(from, to);
}

int ScriptedFiles::Append(std::string_view name, std::string_view text) {
  if (auto result = Scripted(kAppend)) return *result;
  return inner_.Append(name, text);
}

FakePlatform::FakePlatform()
    : platform{clock, console, keyboard, speaker, files, printer, gamePort, supervisor} {
  realFiles.log = [this](std::string_view line) { logged.emplace_back(line); };
}

std::string FakePlatform::Dump() const {
  std::string out;
  for (int row = 1; row <= Console::kRows; ++row) {
    std::string line = console.TextAt(1, row, Console::kColumns);
    for (char& ch : line) {
      if (static_cast<unsigned char>(ch) < 32 || static_cast<unsigned char>(ch) > 126) ch = '#';
    }
    out += line + "\n";
  }
  return out;
}

int RunUntilExit(const std::function<void()>& f) {
  try {
    f();
  } catch (const ProgramExit& exit) {
    return exit.code;
  }
  return -1;
}

}  // namespace zuduzer::fake
