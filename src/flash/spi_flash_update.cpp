/*
 * Runs a flash update as one status-register unlock followed by up to three attempts, each of
 * which erases, blank-checks, programs and verifies. An UpdateJob bundles the image, trace tag,
 * allocator, optional progress reporter and optional step observer. An UpdateVariant supplies the
 * program and verify routines: whole-image calls for the dialog entry point, and 4 KiB pieces with
 * progress for the console one. Each attempt snapshots the controller's failed-command counter and
 * treats any rise as failure. One verify buffer is allocated per update and reused; without it,
 * verification reads byte by byte.
 */
#include "flash/spi_flash_update.h"

#include <algorithm>

#include "flash/spi_flash_commands.h"
#include "platform/trace.h"

namespace tamsel {
namespace {

// One engine call: what to write, where, and how the variant reports.
struct UpdateJob {
  const SpiFlash& flash;
  const uint8_t* data;
  uint32_t length;
  const char* routine;
  const FlashBufferAllocator& allocate;
  const ProgressReporter* progress;  // console variant only
  FlashStepObserver* steps;          // may be null

  // Without a reporter (dialog variant) every progress call does nothing.
  void Report(uint32_t percent) const {
    if (progress != nullptr) vReportProgress(*progress, percent);
  }
  // Hands the verify's bytes to the observer when every transfer delivered them.
  void ReadBack(bool read, const uint8_t* buffer) const {
    if (read && steps != nullptr) steps->ReadBack(std::span<const uint8_t>(buffer, length));
  }
  // Commands that failed on the window so far (fast protocol; see spi_controller.h).
  uint32_t FailedCommands() const { return flash.controller->failedCommands; }
};

// The variant-specific program and verify steps.
struct UpdateVariant {
  bool (*program)(const UpdateJob& job);
  bool (*verify)(const UpdateJob& job, uint8_t* buffer);  // buffer may be null
};

// A call whose command failed counts as a failed call.
bool UnlockStatusRegister(const UpdateJob& job) {
  for (int attempt = 0; attempt < kStatusUnlockAttempts; ++attempt) {
    const uint32_t failedBefore = job.FailedCommands();
    if (SpiFlashClearStatusRegister(job.flash) && job.FailedCommands() == failedBefore) return true;
  }
  return false;
}

bool Erase(const UpdateJob& job) {
  if (job.flash.supported != 0) {
    return SpiFlashChipErase(job.flash);
  }
  const uint32_t sectors = UnsupportedChipEraseSectors(job.length);
  bool status = true;
  for (uint32_t k = 0; k < sectors; ++k) {
    // The erase runs before it is combined with the earlier status, so one failed sector does not
    // skip the rest. With 16 sectors the progress goes 0, 2, … 31.
    status = SpiFlashSectorErase(job.flash, k * kEraseSectorBytes) && status;
    job.Report((100 * k / sectors) / 3);
  }
  return status;
}

// Fills the buffer with the complement of the image, so a byte that a failed
// transfer never delivered can never pass as verified (also not with bytes
// left from an earlier attempt).
void PrimeAgainstImage(const UpdateJob& job, uint8_t* buffer) {
  std::transform(job.data, job.data + job.length, buffer,
                 [](uint8_t byte) { return static_cast<uint8_t>(~byte); });
}

// A byte a failed read may have left is never taken for the image's.
uint8_t ReadOneByteForVerify(const UpdateJob& job, uint32_t address) {
  // If the read fails, the complement is returned, and it always differs from the image byte.
  const auto different = static_cast<uint8_t>(~job.data[address]);
  uint8_t value = different;
  return SpiFlashRead(job.flash, &value, address, 1) ? value : different;
}

bool SameAsImage(const UpdateJob& job, const uint8_t* buffer) {
  return std::equal(buffer, buffer + job.length, job.data);
}

bool VerifyMismatch(const char* routine) {
  TRACE_MSG(routine, "QOR7740UpdateSpiFlashRom: Verify Written data fail!!!");
  return false;
}

bool ProgramWhole(const UpdateJob& job) {
  return SpiFlashProgram(job.flash, job.data, 0, job.length);
}

bool VerifyWhole(const UpdateJob& job, uint8_t* buffer) {
  if (buffer != nullptr) {
    PrimeAgainstImage(job, buffer);
    const bool read = SpiFlashRead(job.flash, buffer, 0, job.length);
    job.ReadBack(read, buffer);
    // VerifyMismatch traces and returns false, so the trace appears only when a read failed or the
    // bytes differ.
    return (read && SameAsImage(job, buffer)) || VerifyMismatch(job.routine);
  }
  TRACE_MSG(job.routine, "QOR7740UpdateSpiFlashRom: Verify data allocate memory fail!!!");
  // Without a buffer each byte is read alone, and the scan stops at the first mismatch and traces
  // its address.
  for (uint32_t address = 0; address < job.length; ++address) {
    if (ReadOneByteForVerify(job, address) != job.data[address]) {
      TRACE_MSG(job.routine, "QOR7740UpdateSpiFlashRom: Verify Written data fail at address 0x%08lX!!!",
                static_cast<unsigned long>(address));
      return false;
    }
  }
  return true;
}

bool ProgramInPieces(const UpdateJob& job) {
  for (uint32_t k = 0, offset = 0; offset < job.length; ++k, offset += kProgressPieceBytes) {
    // The last piece takes the remainder, so 6000 bytes program as 4096 and then 1904.
    const uint32_t piece = std::min(kProgressPieceBytes, job.length - offset);
    if (!SpiFlashProgram(job.flash, job.data + offset, offset, piece)) {
      return false;
    }
    // 204800 is 50 × 4096, so piece k adds up to 50 points scaled by its offset. For 8192 bytes, k
    // = 0 gives 33 and k = 1 gives 58.
    job.Report(33 + (204800 * k) / job.length);
  }
  return true;
}

bool VerifyInPieces(const UpdateJob& job, uint8_t* buffer) {
  if (buffer != nullptr) {
    PrimeAgainstImage(job, buffer);
    bool read = true;
    for (uint32_t k = 0, offset = 0; offset < job.length; ++k, offset += kProgressPieceBytes) {
      // The read is made before it is combined with the earlier result, so every piece is still
      // read and reported after a failure.
      read = SpiFlashRead(job.flash, buffer + offset, offset,
                          std::min(kProgressPieceBytes, job.length - offset)) &&
             read;
      // 69632 is 17 × 4096, giving 83 to 99. For 8192 bytes the pieces report 83 and 91.
      job.Report(83 + (69632 * k) / job.length);
    }
    job.ReadBack(read, buffer);
    return (read && SameAsImage(job, buffer)) || VerifyMismatch(job.routine);
  }
  for (uint32_t address = 0; address < job.length; ++address) {
    if (ReadOneByteForVerify(job, address) != job.data[address]) {
      TRACE_MSG(job.routine, "Verify fail at addr 0x%08lX", static_cast<unsigned long>(address));
      return false;
    }
    if (address % kProgressPieceBytes == 0) {
      // Reports at each 4 KiB boundary the same value the piece path gives there. Address 4096 of
      // 8192 gives 83 + 8 = 91.
      job.Report(83 + (17 * address) / job.length);
    }
  }
  return true;
}

constexpr UpdateVariant kDialogVariant{ProgramWhole, VerifyWhole};
constexpr UpdateVariant kConsoleVariant{ProgramInPieces, VerifyInPieces};

// The erase status decides nothing (the blank check does), but an erase
// whose command failed (fast protocol) fails the attempt, and so does a
// failed command in any later step.
bool RunAttempt(const UpdateJob& job, const UpdateVariant& variant, uint8_t* verifyBuffer) {
  if (job.steps != nullptr) job.steps->AttemptBegins();
  // One snapshot spans the whole attempt, so a command that failed during the erase also fails the
  // blank check and every later step.
  const uint32_t failedBefore = job.FailedCommands();
  const bool eraseStatus = ObservedStep(job.steps, FlashStep::kErase, [&job] { return Erase(job); });
  TRACE_MSG(job.routine, "QOR7740UpdateSpiFlashRom: Chip Erase status = %d", eraseStatus ? 1 : 0);
  const bool blank =
      ObservedStep(job.steps, FlashStep::kBlankCheck,
                   [&job] { return QOR7740BlankCheckSpiFlashRom(job.flash, job.length, job.allocate); }) &&
      job.FailedCommands() == failedBefore;
  TRACE_MSG(job.routine, "QOR7740UpdateSpiFlashRom: Blank Check status = %d", blank ? 1 : 0);
  // Progress reaches 33 after the blank check whether or not it passed.
  job.Report(33);
  if (!blank) {
    return false;
  }
  const bool programmed =
      ObservedStep(job.steps, FlashStep::kProgram, [&job, &variant] { return variant.program(job); }) &&
      job.FailedCommands() == failedBefore;
  TRACE_MSG(job.routine, "QOR7740UpdateSpiFlashRom: Write Data status = %d", programmed ? 1 : 0);
  return programmed &&
         ObservedStep(job.steps, FlashStep::kVerify, [&] { return variant.verify(job, verifyBuffer); }) &&
         job.FailedCommands() == failedBefore;
}

bool RunUpdate(const UpdateJob& job, const UpdateVariant& variant) {
  // A null image is accepted only with length zero.
  if (job.flash.controller == nullptr || (job.data == nullptr && job.length != 0)) {
    return false;
  }
  if (!UnlockStatusRegister(job)) {
    TRACE_MSG(job.routine, "QOR7740UpdateSpiFlashRom: Write SPI flash ROM Status Register fail!!!");
    return false;
  }
  // One buffer serves all attempts. Each verify primes it again, so bytes left from an earlier
  // attempt can't pass.
  FlashBuffer verifyBuffer = AllocateWith(job.allocate, job.length);
  if (!verifyBuffer) {
    TRACE_MSG(job.routine, "QOR7740UpdateSpiFlashRom: Allocate memory for data verified fail!!!");
  }
  bool result = false;
  // Attempts stop at the first success.
  for (int attempt = 0; !result && attempt < kUpdateAttempts; ++attempt) {
    result = RunAttempt(job, variant, verifyBuffer.get());
  }
  return result;
}

}  // namespace

uint32_t UnsupportedChipEraseSectors(uint32_t length) {
  // A length of 4097 gives 4096/4096 + 1 = 2 sectors, and a length of 0 gives 0.
  if (length == 256) {
    return 16;
  }
  return length / kEraseSectorBytes + (length % kEraseSectorBytes != 0 ? 1 : 0);
}

bool QOR7740UpdateSpiFlashRom(const SpiFlash& flash, const uint8_t* data, uint32_t length,
                              const FlashBufferAllocator& allocate, FlashStepObserver* steps) {
  return RunUpdate(UpdateJob{flash, data, length, "QOR7740UpdateSpiFlashRom", allocate, nullptr, steps},
                   kDialogVariant);
}

bool QOR7740UpdateSpiFlashRom_CMD(const SpiFlash& flash, const uint8_t* data, uint32_t length,
                                  const ProgressReporter& progress, const FlashBufferAllocator& allocate,
                                  FlashStepObserver* steps) {
  return RunUpdate(UpdateJob{flash, data, length, "QOR7740UpdateSpiFlashRom_CMD", allocate, &progress, steps},
                   kConsoleVariant);
}

}  // namespace tamsel
