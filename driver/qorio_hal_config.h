/*
 * PCI configuration access through the HAL's bus-data routines
 * (HalGetBusDataByOffset and HalSetBusDataByOffset with PCIConfiguration),
 * which take the system's own lock and its memory-mapped path where the
 * machine has one: how a configuration address, a data lane and a width
 * become the bus, the slot number, the byte offset and the length the HAL
 * takes. Plain C, so the host's tests run it against a fake HAL.
 */
#ifndef QORIO_HAL_CONFIG_H
#define QORIO_HAL_CONFIG_H

#include <stdbool.h>
#include <stdint.h>

struct qorio_hal {
  void* context;
  /* The two routines with PCIConfiguration as their bus data type; each
   * answers the number of bytes it read or wrote. */
  uint32_t (*get)(void* context, uint32_t bus, uint32_t slot, uint8_t* buffer, uint32_t offset,
                  uint32_t length);
  uint32_t (*set)(void* context, uint32_t bus, uint32_t slot, uint8_t* buffer, uint32_t offset,
                  uint32_t length);
};

/* The slot number (PCI_SLOT_NUMBER) of the function `address` names: the
 * device in bits 0-4, the function in bits 5-7. */
uint32_t qorio_hal_slot(uint32_t address);

/* The back end's configuration read and write over `hal` (a struct
 * qorio_hal): `width` bytes (1, 2 or 4) at byte `lane` of the dword that
 * `address` names, `lane + width` at most 4. A read the HAL answers with
 * fewer bytes reads all ones, as an absent function does; a write is whole
 * only when the HAL wrote every byte. */
uint32_t qorio_hal_config_read(void* hal, uint32_t address, uint32_t lane, uint32_t width);
bool qorio_hal_config_write(void* hal, uint32_t address, uint32_t lane, uint32_t width, uint32_t value);

#endif /* QORIO_HAL_CONFIG_H */
