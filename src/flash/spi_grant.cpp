/*
 * Obtains and releases the controller's SPI bus grant by setting or clearing a request bit in the
 * grant register and polling the register's granted bit on the controller's tick clock. Get
 * repeats the request-and-wait cycle and clears the request after each failed wait, so a failed
 * get leaves the request withdrawn. Release only clears the request bit.
 */
#include "flash/spi_grant.h"

#include "hw/hardware_operations.h"

namespace tamsel {
namespace {

void SetGrantRequest(SpiController& controller, bool request) {
  // Read-modify-write keeps the register's other bits; only the request bit changes.
  const uint8_t grant = SpiControllerReadRegister8(controller, kSpiGrantRegister);
  const uint8_t value = request ? static_cast<uint8_t>(grant | kSpiGrantRequest)
                                : static_cast<uint8_t>(grant & ~kSpiGrantRequest);
  SpiControllerWriteRegister8(controller, kSpiGrantRegister, value);
}

// A grant seen while the controller was out of D0 (fast protocol: its
// all-ones answer) counts as none; the attempt fails.
bool WaitForGrant(SpiController& controller) {
  const uint32_t start = ControllerTickCountMs(controller);
  do {
    if ((SpiControllerReadRegister8(controller, kSpiGrantRegister) & kSpiGrantGranted) != 0) {
      return SpiControllerStayedInD0(controller);
    }
  } while (ControllerTickCountMs(controller) - start < kGrantAttemptMs);
  return false;
}

}  // namespace

bool QOR7740SpiGetControlGrant(SpiController& controller) {
  for (int attempt = 0; attempt < kGrantAttempts; ++attempt) {
    SetGrantRequest(controller, true);
    if (WaitForGrant(controller)) {
      return true;
    }
    SetGrantRequest(controller, false);
  }
  return false;
}

void QOR7740SpiReleaseControlGrant(SpiController& controller) {
  SetGrantRequest(controller, false);
}

}  // namespace tamsel
