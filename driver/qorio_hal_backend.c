/*
 * The real back end: PCI configuration space through the HAL's bus-data
 * routines, which go through the system's own serialisation and its
 * memory-mapped configuration path (the only ways a current Windows allows),
 * and one-page windows of physical memory mapped uncached. Registers are
 * accessed with one access of the request's width where it is aligned, byte
 * by byte otherwise.
 */
#include <ntddk.h>

#include "qorio_driver_backend.h"
#include "qorio_hal_config.h"
#include "qorio_protocol.h"

static uint32_t qorio_get_bus_data(void* context, uint32_t bus, uint32_t slot, uint8_t* buffer,
                                   uint32_t offset, uint32_t length) {
  (void)context;
  return HalGetBusDataByOffset(PCIConfiguration, bus, slot, buffer, offset, length);
}

static uint32_t qorio_set_bus_data(void* context, uint32_t bus, uint32_t slot, uint8_t* buffer,
                                   uint32_t offset, uint32_t length) {
  (void)context;
  return HalSetBusDataByOffset(PCIConfiguration, bus, slot, buffer, offset, length);
}

static struct qorio_hal qorio_hal_routines = {NULL, qorio_get_bus_data, qorio_set_bus_data};

static void* qorio_map(void* context, uint32_t physical) {
  PHYSICAL_ADDRESS address;
  (void)context;
  address.QuadPart = physical;
  return MmMapIoSpace(address, QORIO_WINDOW_LENGTH, MmNonCached);
}

static void qorio_unmap(void* context, void* window) {
  (void)context;
  MmUnmapIoSpace(window, QORIO_WINDOW_LENGTH);
}

static uint32_t qorio_read(void* context, void* window, uint32_t offset, uint32_t count) {
  volatile UCHAR* bytes = (volatile UCHAR*)window + offset;
  uint32_t value = 0;
  (void)context;
  if (count == 4 && offset % 4 == 0) return *(volatile ULONG*)bytes;
  for (uint32_t i = 0; i < count; ++i) value |= (uint32_t)bytes[i] << (8u * i);
  return value;
}

static void qorio_write(void* context, void* window, uint32_t offset, uint32_t count, uint32_t value) {
  volatile UCHAR* bytes = (volatile UCHAR*)window + offset;
  (void)context;
  if (count == 4 && offset % 4 == 0) {
    *(volatile ULONG*)bytes = value;
    return;
  }
  for (uint32_t i = 0; i < count; ++i) bytes[i] = (UCHAR)(value >> (8u * i));
}

void qorio_driver_backend_init(struct qorio_backend* backend) {
  backend->context = &qorio_hal_routines;
  backend->map_reply_size = (uint32_t)sizeof(void*);
  backend->config_read = qorio_hal_config_read;
  backend->config_write = qorio_hal_config_write;
  backend->map = qorio_map;
  backend->unmap = qorio_unmap;
  backend->read = qorio_read;
  backend->write = qorio_write;
}
