#include "recorder/event_recorder.hpp"

#include <array>
#include <string>
#include <string_view>

#include "context.hpp"
#include "outbox/outbox.hpp"
#include "recorder/private/recorder.hpp"
#include "recorder/texts.hpp"
#include "sound/effects.hpp"
#include "sound/speech/speech.hpp"

namespace zuduzer {
namespace {

constexpr std::string_view kEventFile = "EVENT.DAT";
constexpr int kLegendColumnWidth = 21;

// The status texts of one kind of event: 22 characters on the printer, 16 in the file.
struct EventKind {
  std::string_view printerStatus;
  std::string_view fileStatus;
  RecordKind kind;
};

constexpr EventKind kAlarmEvent{"Status: ALARM STATE   ", " Status: *ALARM ", RecordKind::Alarm};
constexpr EventKind kAcknowledgedEvent{"Status: ACKNOWLEDGED  ", " Status: *ACK** ",
                                       RecordKind::Acknowledged};
constexpr EventKind kReturnEvent{"Status: RETURN NORMAL ", " Status: RETURN ", RecordKind::Return};

constexpr std::string_view kBanner =
    " The X.E.B.  Ver. 1.0           Eight-Point Alarm Annunciator  *  Event Log ";
constexpr std::string_view kRecorderTitle =
    "***************************** EVENT RECORDER *******************************";
static_assert(kBanner.size() == 76 && kRecorderTitle.size() == 76);

std::string EventLine(Context& ctx, std::string_view status, const std::string& date,
                      const std::string& time) {
  return PadRight(ctx.currentLegend, kLegendColumnWidth) + std::string(status) + "on " + date +
         " at " + time;
}

void SpeakError(Context& ctx, std::string_view device) {
  if (ctx.settings.voiceOn != 1) return;
  Speak(ctx, device);
  ctx.platform.clock.DelayMs(20);
  Speak(ctx, "EH-R-oh-R");
}

void WriteMessage(Context& ctx, Colour colour, int column, int row, std::string_view text) {
  ctx.console.TextColor(colour);
  ctx.console.TextBackground(Colour::Red);
  ctx.console.WriteAt(column, row, text);
}

constexpr std::array<std::string_view, 2> kPartNames = {kEventFile, "the printer"};

RecorderFaults::Part& FaultsOf(Context& ctx, RecorderPart part) {
  return ctx.recorderFaults.parts[static_cast<size_t>(part)];
}

// A line did not reach the part: the log hears of it once per cause, the outbox of every one.
void TellFailure(Context& ctx, RecorderPart part, int code) {
  RecorderFaults::Part& faults = FaultsOf(ctx, part);
  ++faults.failures;
  std::string cause =
      std::string(kPartNames[static_cast<size_t>(part)]) + ": " + IoResultCause(code);
  if (code != faults.lastCode) {
    ctx.platform.supervisor.Note("recorder: " + cause +
                                     "; its records are lost until it works again (failures: " +
                                     std::to_string(faults.failures) + ")",
                                 LogPriority::Warning);
  }
  faults.lastCode = code;
  if (ctx.outbox != nullptr)
    ctx.outbox->OnPanelProblem({part, true, std::move(cause), faults.failures});
}

// A line reached the part: after failures, the log and the outbox hear that it works again.
void TellSuccess(Context& ctx, RecorderPart part) {
  RecorderFaults::Part& faults = FaultsOf(ctx, part);
  if (faults.lastCode == 0) return;
  faults.lastCode = 0;
  ctx.platform.supervisor.Note(
      "recorder: " + std::string(kPartNames[static_cast<size_t>(part)]) +
      " works again (failures in this run: " + std::to_string(faults.failures) + ")");
  if (ctx.outbox != nullptr) ctx.outbox->OnPanelProblem({part, false, {}, faults.failures});
}

void TellResult(Context& ctx, RecorderPart part, int result) {
  if (result == io::kOk) {
    TellSuccess(ctx, part);
  } else {
    TellFailure(ctx, part, result);
  }
}

void SwitchPrinterOff(Context& ctx) {
  if (ctx.settings.printerOn == 1) ctx.settings.printerOn = 0;
  UpdateRecorderMode(ctx);
}

void SwitchFileOff(Context& ctx) {
  if (ctx.settings.fileOn == 1) ctx.settings.fileOn = 0;
  UpdateRecorderMode(ctx);
}

void RecordEvent(Context& ctx, const EventKind& kind) {
  std::string date = DateText(ctx);
  std::string time = TimeText(ctx);
  RecordReport report(ctx, kind.kind);
  Delivery printed = Delivery::Off;
  Delivery filed = Delivery::Off;

  if (ctx.settings.printerOn == 1) {
    std::string line = EventLine(ctx, kind.printerStatus, DateText(ctx), TimeText(ctx));
    int result = ctx.platform.printer.WriteLine(line);
    printed = result == io::kOk ? Delivery::Taken : Delivery::Failed;
    TellResult(ctx, RecorderPart::Printer, result);
    if (result != io::kOk) {
      ShowDeviceError(ctx, static_cast<int16_t>(result));
      WriteMessage(ctx, Blinking(Colour::White), 63, 23, " PRINTER ERROR! ");
      LowBuzz(ctx);
      WriteMessage(ctx, Blinking(Colour::Yellow), 34, 1, "P");
      SpeakError(ctx, "P-R-IH-N-T-R");
      SwitchPrinterOff(ctx);
    }
  }

  // Tested after the printer, so that a printer failure does not cost the file line.
  if (ctx.settings.fileOn == 1) {
    std::string line = EventLine(ctx, kind.fileStatus, date, time) + "\r\n";
    // The append reports a failed write as well as a failed open: a line that did not reach
    // the disk is an error like a file that cannot be opened.
    int result = ctx.platform.files.Append(kEventFile, line);
    filed = result == io::kOk ? Delivery::Taken : Delivery::Failed;
    TellResult(ctx, RecorderPart::EventFile, result);
    if (result != io::kOk) {
      ShowDeviceError(ctx, static_cast<int16_t>(result));
      ctx.console.TextColor(Blinking(Colour::White));
      ctx.console.TextBackground(Colour::Red);
      LowBuzz(ctx);  // the device message stays visible meanwhile
      ctx.console.WriteAt(63, 23, "  DISK ERROR    ");
      WriteMessage(ctx, Blinking(Colour::Yellow), 51, 1, "F");
      SpeakError(ctx, "D-IH-S-K");
      SwitchFileOff(ctx);
    }
  }
  if (ctx.outbox != nullptr)
    report.Post(EventLine(ctx, kind.fileStatus, date, time), printed, filed);
}

}  // namespace

void PrintRecorderHeader(Context& ctx) {
  Printer& printer = ctx.platform.printer;
  // Only the first line tests the printer; the rest of the heading follows it.
  int result = printer.WriteLine("");
  TellResult(ctx, RecorderPart::Printer, result);
  if (result != io::kOk) {
    ShowDeviceError(ctx, static_cast<int16_t>(result));
    ctx.flags.printerReady = 0;
    LowBuzz(ctx);
    SpeakError(ctx, "P-R-IH-N-T-R");
    WriteMessage(ctx, Blinking(Colour::White), 63, 23, " PRINTER ERROR! ");
    SwitchPrinterOff(ctx);
    return;
  }
  const std::string dashes(76, '-');
  for (std::string_view line :
       {std::string_view(), std::string_view(kBanner), std::string_view(), std::string_view(),
        std::string_view(), kRecorderTitle, std::string_view(), std::string_view(),
        std::string_view(dashes), std::string_view()}) {
    // Not reported, as the first line was; but a printer that fails now is not kept waiting
    // for the lines after.
    if (printer.WriteLine(line) != io::kOk) break;
  }
}

void RecordAlarm(Context& ctx) {
  RecordEvent(ctx, kAlarmEvent);
}
void RecordAcknowledged(Context& ctx) {
  RecordEvent(ctx, kAcknowledgedEvent);
}
void RecordReturn(Context& ctx) {
  RecordEvent(ctx, kReturnEvent);
}

}  // namespace zuduzer
