/*
 * Writes timestamped history entries. Write formats the message into a fixed buffer, takes the
 * lock, and stamps the entry from the set clock or else the system clock. It then echoes the entry
 * to the set stream when there is one, and appends it with CRLF line endings to the history file
 * in the set directory. The setters take the same lock, so a change of directory, clock or echo
 * never lands in the middle of an entry. History() gives one process-wide writer, and
 * vWriteHistory forwards printf-style arguments to it.
 */
#include "files/history_log.h"

#include <cstdio>

#include "files/file_access.h"

namespace tamsel {

namespace {

constexpr std::size_t kMessageBufferSize = 1024;  // 1023 characters and a NUL
constexpr std::size_t kStampBufferSize = 64;

// Appends the entry, creating the file when absent; failures are silent by design.
void AppendHistory(const std::string& path, const std::string& text) {
  int error = 0;
  AppendToFile(path, text, error, AppendTarget::kCreateWhenAbsent);
}

}  // namespace

void HistoryWriter::SetDirectory(std::string directory) {
  std::lock_guard<std::mutex> guard(lock_);
  directory_ = std::move(directory);
}

void HistoryWriter::SetClock(LocalClock* clock) {
  std::lock_guard<std::mutex> guard(lock_);
  clock_ = clock;
}

void HistoryWriter::SetEcho(std::FILE* echo) {
  std::lock_guard<std::mutex> guard(lock_);
  echo_ = echo;
}

void HistoryWriter::Write(const char* format, std::va_list arguments) {
  char message[kMessageBufferSize];
  // Formatting happens before the lock is taken; a longer message is cut to 1023 characters.
  std::vsnprintf(message, sizeof message, format, arguments);
  std::lock_guard<std::mutex> guard(lock_);
  // Without a set clock, the system clock stamps the entry.
  LocalClock& clock = clock_ != nullptr ? *clock_ : SystemLocalClock();
  const std::string stamp = FormatHistoryStamp(clock.Now());
  if (echo_ != nullptr) {
    std::fprintf(echo_, "%s %s\n", stamp.c_str(), message);
    std::fflush(echo_);
  }
  // The append also runs under the lock, so this writer's entries reach the file in the order they
  // were stamped.
  AppendHistory(JoinPath(directory_, kHistoryFileName), HistoryFileText(stamp, message));
}

void HistoryWriter::Echo(std::string_view text) {
  std::lock_guard<std::mutex> guard(lock_);
  if (echo_ != nullptr) {
    std::fwrite(text.data(), 1, text.size(), echo_);
    std::fflush(echo_);
  }
}

HistoryWriter& History() {
  static HistoryWriter writer;
  return writer;
}

void vWriteHistory(const char* format, ...) {
  std::va_list arguments;
  va_start(arguments, format);
  History().Write(format, arguments);
  va_end(arguments);
}

std::string FormatHistoryStamp(const LocalDateTime& when) {
  char stamp[kStampBufferSize];
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d", when.year, when.month, when.day,
                when.hour, when.minute, when.second);
  return stamp;
}

std::string HistoryFileText(std::string_view stamp, std::string_view message) {
  std::string text(stamp);
  text += ' ';
  for (std::size_t i = 0; i < message.size(); ++i) {
    // Each bare '\n' gets a '\r' before it, while an existing "\r\n" is kept; for example, "a\nb"
    // becomes "a\r\nb".
    if (message[i] == '\n' && (i == 0 || message[i - 1] != '\r')) {
      text += '\r';
    }
    text += message[i];
  }
  // A message that does not end in '\n' gets "\r\n" added; an empty message gives just the stamp,
  // a space and "\r\n".
  if (message.empty() || message.back() != '\n') {
    text += "\r\n";
  }
  return text;
}

}  // namespace tamsel
