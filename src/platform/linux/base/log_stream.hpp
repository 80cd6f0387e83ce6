// Where the log goes: standard error, which is the journal when the service manager started the
// program with its JOURNAL_STREAM. The log's lines are shaped by it (platform/log.hpp).
#pragma once

namespace zuduzer {

// Whether fd is the stream that journalStream (JOURNAL_STREAM: "device:inode") names: then the
// service manager's journal collects standard error, and it stays where it is.
bool IsJournalStream(const char* journalStream, int fd);
// Whether standard error is the journal now; the answer is kept until StderrMoved.
bool StderrIsJournal();
// Standard error was pointed elsewhere (the log file, or back).
void StderrMoved();

}  // namespace zuduzer
