/*
 * Turns a configuration address, a data lane and a width into the bus, slot number, byte offset
 * and length the HAL's get and set routines take, and turns their byte counts into a value or a
 * success flag.
 */
#include "qorio_hal_config.h"

#include "qorio_protocol.h"

static uint32_t qorio_hal_bus(uint32_t address) {
  return address >> 16 & 0xFFu;
}

static uint32_t qorio_hal_offset(uint32_t address, uint32_t lane) {
  return (address & 0xFCu) + lane;
}

/* Device bits 11-15 go to bits 0-4 and function bits 8-10 to bits 5-7; device 0x12, function 5
   gives 0xB2. */
uint32_t qorio_hal_slot(uint32_t address) {
  return (address >> 11 & 0x1Fu) | (address >> 8 & 0x07u) << 5;
}

uint32_t qorio_hal_config_read(void* hal, uint32_t address, uint32_t lane, uint32_t width) {
  const struct qorio_hal* routines = hal;
  uint8_t bytes[QORIO_MAX_ACCESS] = {0xFF, 0xFF, 0xFF, 0xFF};
  const uint32_t got = routines->get(routines->context, qorio_hal_bus(address), qorio_hal_slot(address),
                                     bytes, qorio_hal_offset(address, lane), width);
  /* Width 4 is spelt out because shifting a 32-bit 1 by 32 is undefined; width 1 gives 0xFF and
     width 2 gives 0xFFFF. */
  const uint32_t all_ones = width == 4 ? 0xFFFFFFFFu : (1u << (8u * width)) - 1u;
  if (got != width) return all_ones;
  uint32_t value = 0;
  for (uint32_t i = 0; i < width; ++i) value |= (uint32_t)bytes[i] << (8u * i);
  return value;
}

bool qorio_hal_config_write(void* hal, uint32_t address, uint32_t lane, uint32_t width, uint32_t value) {
  const struct qorio_hal* routines = hal;
  uint8_t bytes[QORIO_MAX_ACCESS] = {0};
  for (uint32_t i = 0; i < width; ++i) bytes[i] = (uint8_t)(value >> (8u * i));
  return routines->set(routines->context, qorio_hal_bus(address), qorio_hal_slot(address), bytes,
                       qorio_hal_offset(address, lane), width) == width;
}
