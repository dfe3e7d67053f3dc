#include "qorio_pci.h"

#include "qorio_config_writes.h"
#include "qorio_protocol.h"

#define QORIO_ID_REGISTER 0x00u
#define QORIO_COMMAND_REGISTER 0x04u
#define QORIO_MEMORY_SPACE 0x2u          /* command register bit 1 */
#define QORIO_HEADER_TYPE_REGISTER 0x0Cu /* the dword holding the header type at 0x0E */
#define QORIO_HEADER_TYPE_SHIFT 16u
#define QORIO_HEADER_LAYOUT 0x7Fu  /* of the header type: 0 for an endpoint */
#define QORIO_MULTI_FUNCTION 0x80u /* of the header type */
#define QORIO_BAR0_REGISTER 0x10u
#define QORIO_BAR1_REGISTER 0x14u
#define QORIO_BAR_IO_SPACE 0x1u
#define QORIO_BAR_TYPE_MASK 0x6u
#define QORIO_BAR_TYPE_64 0x4u
#define QORIO_BAR_FLAGS 0xFu
#define QORIO_NO_FUNCTION 0xFFFFu

/* The MSI-X capability: message control (the table size, less one, in bits
 * 0-10), then the table's and the pending-bit array's BAR number (bits 0-2)
 * and offset in it. A table entry is 16 bytes; the array has one bit per
 * entry in 8-byte units. */
#define QORIO_MSIX_CONTROL 2u
#define QORIO_MSIX_TABLE 4u
#define QORIO_MSIX_PBA 8u
#define QORIO_MSIX_SIZE_MASK 0x7FFu
#define QORIO_MSIX_BIR_MASK 0x7u
#define QORIO_MSIX_ENTRY_SIZE 16u
#define QORIO_MSIX_PBA_BITS 64u
#define QORIO_MSIX_PBA_UNIT 8u

static uint32_t qorio_read_dword(const struct qorio_backend* backend, uint32_t function, uint32_t offset) {
  return backend->config_read(backend->context, function | offset, 0, 4);
}

/* A configuration byte of one function, as the capability walk reads it. */
struct qorio_function_bytes {
  const struct qorio_backend* backend;
  uint32_t function;
};

static uint8_t qorio_read_byte(void* context, uint8_t offset) {
  const struct qorio_function_bytes* bytes = context;
  return (uint8_t)bytes->backend->config_read(bytes->backend->context, bytes->function | (offset & 0xFCu),
                                              offset & 3u, 1);
}

static bool qorio_ids_supported(uint32_t ids) {
  const uint32_t vendor = ids & 0xFFFFu;
  const uint32_t device = ids >> 16;
#define QORIO_MATCH(v, d) \
  if (vendor == (v) && device == (d)) return true;
  QORIO_FOR_EACH_SUPPORTED_CONTROLLER(QORIO_MATCH)
#undef QORIO_MATCH
  return false;
}

static uint32_t qorio_header_type(const struct qorio_backend* backend, uint32_t function) {
  return qorio_read_dword(backend, function, QORIO_HEADER_TYPE_REGISTER) >> QORIO_HEADER_TYPE_SHIFT & 0xFFu;
}

static bool qorio_served(const struct qorio_backend* backend, uint32_t function, uint32_t ids) {
  return qorio_ids_supported(ids) && (qorio_header_type(backend, function) & QORIO_HEADER_LAYOUT) == 0;
}

bool qorio_function_is_served(const struct qorio_backend* backend, uint32_t address) {
  if ((address & QORIO_CONFIG_ENABLE) == 0) return false;
  const uint32_t function = address & ~0xFFu;
  return qorio_served(backend, function, qorio_read_dword(backend, function, QORIO_ID_REGISTER));
}

bool qorio_config_write_is_honoured(const struct qorio_backend* backend, uint32_t address, uint32_t lane,
                                    uint32_t width) {
  struct qorio_function_bytes bytes = {backend, address & ~0xFFu};
  return qorio_config_write_honoured((address & 0xFCu) + lane, width, qorio_read_byte, &bytes);
}

/* BAR0 of the function as a 32-bit memory base; 0 for an I/O BAR, an
 * unassigned one, or a 64-bit one placed above 4 GiB. */
static uint32_t qorio_bar0_base(const struct qorio_backend* backend, uint32_t function) {
  const uint32_t bar0 = qorio_read_dword(backend, function, QORIO_BAR0_REGISTER);
  if ((bar0 & QORIO_BAR_IO_SPACE) != 0) return 0;
  if ((bar0 & QORIO_BAR_TYPE_MASK) == QORIO_BAR_TYPE_64 &&
      qorio_read_dword(backend, function, QORIO_BAR1_REGISTER) != 0) {
    return 0;
  }
  return bar0 & ~QORIO_BAR_FLAGS;
}

static bool qorio_decodes_memory(const struct qorio_backend* backend, uint32_t function) {
  return (qorio_read_dword(backend, function, QORIO_COMMAND_REGISTER) & QORIO_MEMORY_SPACE) != 0;
}

/* The `count` configuration bytes at `offset`, the first in the lowest. */
static uint32_t qorio_read_le(struct qorio_function_bytes* bytes, uint32_t offset, uint32_t count) {
  uint32_t value = 0;
  for (uint32_t i = 0; i < count; ++i)
    value |= (uint32_t)qorio_read_byte(bytes, (uint8_t)(offset + i)) << (8u * i);
  return value;
}

/* True when a table of `length` bytes at `located` (BAR number and offset)
 * lies in BAR0 and reaches into the SPI window page. */
static bool qorio_in_window(uint32_t located, uint32_t length) {
  const uint64_t first = located & ~QORIO_MSIX_BIR_MASK;
  return (located & QORIO_MSIX_BIR_MASK) == 0 && first < QORIO_SPI_WINDOW_OFFSET + QORIO_WINDOW_LENGTH &&
         first + length > QORIO_SPI_WINDOW_OFFSET;
}

/* True when the function's MSI-X table or pending-bit array lies in its SPI
 * window page; also when the capability list cannot be walked to its end,
 * since nothing can then be said. */
static bool qorio_msix_in_window(const struct qorio_backend* backend, uint32_t function) {
  struct qorio_function_bytes bytes = {backend, function};
  const struct qorio_capability_search msix =
      qorio_find_capability(QORIO_MSIX_CAPABILITY_ID, qorio_read_byte, &bytes);
  if (msix.outcome != QORIO_CAPABILITY_FOUND) return msix.outcome == QORIO_CAPABILITY_ENDLESS;
  const uint32_t entries =
      (qorio_read_le(&bytes, msix.offset + QORIO_MSIX_CONTROL, 2) & QORIO_MSIX_SIZE_MASK) + 1;
  return qorio_in_window(qorio_read_le(&bytes, msix.offset + QORIO_MSIX_TABLE, 4),
                         entries * QORIO_MSIX_ENTRY_SIZE) ||
         qorio_in_window(qorio_read_le(&bytes, msix.offset + QORIO_MSIX_PBA, 4),
                         (entries + QORIO_MSIX_PBA_BITS - 1) / QORIO_MSIX_PBA_BITS * QORIO_MSIX_PBA_UNIT);
}

static bool qorio_window_of(const struct qorio_backend* backend, uint32_t function, uint32_t physical) {
  const uint32_t base = qorio_bar0_base(backend, function);
  return base != 0 && base % QORIO_BAR0_MIN_SPAN == 0 && physical - base == QORIO_SPI_WINDOW_OFFSET &&
         qorio_decodes_memory(backend, function) && !qorio_msix_in_window(backend, function);
}

bool qorio_find_window_origin(const struct qorio_backend* backend, uint32_t physical,
                              struct qorio_window_origin* origin) {
  for (uint32_t bus = 0; bus <= 0xFFu; ++bus) {
    for (uint32_t device = 0; device <= 0x1Fu; ++device) {
      uint32_t functions = 1;
      for (uint32_t function = 0; function < functions; ++function) {
        const uint32_t address = QORIO_CONFIG_ADDRESS(bus, device, function, 0);
        const uint32_t ids = qorio_read_dword(backend, address, QORIO_ID_REGISTER);
        if ((ids & 0xFFFFu) == QORIO_NO_FUNCTION) continue;
        if (function == 0 && (qorio_header_type(backend, address) & QORIO_MULTI_FUNCTION) != 0) functions = 8;
        if (qorio_served(backend, address, ids) && qorio_window_of(backend, address, physical)) {
          origin->function = address;
          origin->bar0 = physical - QORIO_SPI_WINDOW_OFFSET;
          return true;
        }
      }
    }
  }
  return false;
}

bool qorio_window_origin_holds(const struct qorio_backend* backend,
                               const struct qorio_window_origin* origin) {
  return qorio_bar0_base(backend, origin->function) == origin->bar0 &&
         qorio_decodes_memory(backend, origin->function);
}
