/*
 * Models three PCI functions as byte arrays with per-byte writable masks, plus one mapped page
 * whose control and grant bytes drive a modelled flash chip, and serves them through a
 * qorio_backend. Configuration accesses find a function by the address with its register byte
 * masked off, then go byte by byte through the masks. Window writes go byte by byte through
 * write_byte, which turns the control byte into select, release and up to four SPI exchanges.
 * qorio_fake_machine_init must run before the back end is used, because the function addresses,
 * the window and the flash state all come from it.
 */
#include "qorio_fake_machine.h"

#include <stddef.h>

#include "qorio_protocol.h"

/* SPI window registers and their bits. */
#define SPI_DATA 0xB00u
#define SPI_CONTROL 0xB04u
#define SPI_GRANT 0xB06u
#define SPI_CONTROL_COUNT 0x07u
#define SPI_CONTROL_WRITE 0x08u
#define SPI_CONTROL_RELEASE 0x10u
#define SPI_CONTROL_START 0x20u
#define SPI_GRANT_REQUEST 0x01u
#define SPI_GRANT_GRANTED 0x02u

/* Flash opcodes the chip answers; everything else reads 0xFF. */
#define FLASH_READ_JEDEC_ID 0x9Fu
#define FLASH_READ_SIGNATURE 0xABu
#define FLASH_READ_STATUS 0x05u
#define FLASH_SIGNATURE 0x12u
#define FLASH_SIGNATURE_DUMMY_BYTES 3u
#define FLOATING 0xFFu

/* Configuration header registers. */
#define CONFIG_COMMAND 0x04u
#define CONFIG_STATUS 0x06u
#define CONFIG_CLASS 0x09u
#define CONFIG_BAR0 0x10u
#define CONFIG_CAPABILITIES 0x34u
#define CONFIG_VERSION 0xF0u
#define PM_CAPABILITY 0x40u

static void put16(uint8_t* bytes, uint32_t value) {
  bytes[0] = (uint8_t)value;
  bytes[1] = (uint8_t)(value >> 8);
}

static void put32(uint8_t* bytes, uint32_t value) {
  put16(bytes, value);
  put16(bytes + 2, value >> 16);
}

/* Zeroes both arrays first, so every byte reads 0 and no bit is writable unless a caller sets it.
   The function always sits at device 0, function 0 of `bus`, and its three class bytes are stored
   from 0x09 up, lowest first. */
static void init_function(struct qorio_fake_function* function, uint32_t bus, uint32_t vendor,
                          uint32_t device, uint32_t class_code) {
  for (size_t i = 0; i < sizeof function->config; ++i) {
    function->config[i] = 0;
    function->writable[i] = 0;
  }
  function->address = QORIO_CONFIG_ADDRESS(bus, 0, 0, 0);
  put16(&function->config[0], vendor);
  put16(&function->config[2], device);
  function->config[CONFIG_CLASS] = (uint8_t)class_code;
  put16(&function->config[CONFIG_CLASS + 1], class_code >> 8);
}

static void init_controller(struct qorio_fake_function* function) {
  static const uint8_t version[] = QORIO_FAKE_VERSION_BYTES;
  init_function(function, QORIO_FAKE_CONTROLLER_BUS, 0x1E9Cu, QORIO_FAKE_CONTROLLER_DEVICE_ID, 0x010601u);
  function->config[CONFIG_COMMAND] = 0x06; /* memory space, bus master */
  /* Only the low three command bits take writes, so a later write of 0 to offset 0x04 clears both
     set bits. */
  function->writable[CONFIG_COMMAND] = 0x07;
  function->config[CONFIG_STATUS] = 0x10; /* capability list */
  put32(&function->config[CONFIG_BAR0], QORIO_FAKE_BAR0);
  function->config[CONFIG_CAPABILITIES] = PM_CAPABILITY;
  function->config[PM_CAPABILITY] = 0x01; /* power management, last in the list */
  put16(&function->config[PM_CAPABILITY + 2], 0x0003);
  function->writable[PM_CAPABILITY + 4] = 0x03; /* the power state, D0 */
  for (size_t i = 0; i < sizeof version; ++i) function->config[CONFIG_VERSION + i] = version[i];
}

/* A controller the driver does not serve: IDs, memory space on, BAR0. */
static void init_unsupported_controller(struct qorio_fake_function* function) {
  init_function(function, QORIO_FAKE_UNSUPPORTED_BUS, 0x1E9Cu, QORIO_FAKE_UNSUPPORTED_DEVICE_ID, 0x010601u);
  function->config[CONFIG_COMMAND] = 0x06;
  put32(&function->config[CONFIG_BAR0], QORIO_FAKE_UNSUPPORTED_BAR0);
}

void qorio_fake_machine_init(struct qorio_fake_machine* machine) {
  init_function(&machine->functions[0], 0, 0x8086u, 0x1237u, 0x060000u);
  init_controller(&machine->functions[1]);
  init_unsupported_controller(&machine->functions[2]);
  for (size_t i = 0; i < QORIO_FAKE_PAGE_SIZE; ++i) machine->spi_window.bytes[i] = 0;
  /* The control byte starts with RELEASE set, matching flash.selected false, so the first control
     write with RELEASE clear selects the chip and starts a command at position 0. */
  machine->spi_window.bytes[SPI_CONTROL] = SPI_CONTROL_RELEASE;
  machine->flash.selected = false;
  machine->flash.position = 0;
  machine->flash.opcode = 0;
}

/* Compares with the register byte masked off, so any offset of a modelled function finds it; other
   devices and functions, including function 1 of a modelled bus, give NULL. */
static struct qorio_fake_function* find_function(struct qorio_fake_machine* machine, uint32_t address) {
  for (size_t i = 0; i < QORIO_FAKE_FUNCTIONS; ++i) {
    if (machine->functions[i].address == (address & ~0xFFu)) return &machine->functions[i];
  }
  return NULL;
}

static uint32_t config_read(void* context, uint32_t address, uint32_t lane, uint32_t width) {
  const struct qorio_fake_function* function = find_function(context, address);
  uint32_t value = 0;
  for (uint32_t i = 0; i < width; ++i) {
    /* A missing function reads 0xFF in each byte, so a 4-byte read gives 0xFFFFFFFF. For an
       address ending 0x47 with lane 2 and width 2, the bytes read are 0x46 and 0x47. */
    const uint32_t byte = function != NULL ? function->config[(address & 0xFCu) + lane + i] : FLOATING;
    value |= byte << (8u * i);
  }
  return value;
}

static bool config_write(void* context, uint32_t address, uint32_t lane, uint32_t width, uint32_t value) {
  struct qorio_fake_function* function = find_function(context, address);
  if (function == NULL) return false;
  for (uint32_t i = 0; i < width; ++i) {
    const uint32_t offset = (address & 0xFCu) + lane + i;
    const uint8_t mask = function->writable[offset];
    /* Only masked bits change: the power state at 0x44 has mask 0x03, so writing 0xFF there stores
       0x03. */
    function->config[offset] = (uint8_t)((function->config[offset] & ~mask) | ((value >> (8u * i)) & mask));
  }
  return true;
}

static uint8_t flash_answer(const struct qorio_fake_flash* flash) {
  static const uint8_t jedec[] = QORIO_FAKE_JEDEC_ID;
  switch (flash->opcode) {
    case FLASH_READ_JEDEC_ID:
      /* Position 0 held the opcode, so positions 1, 2 and 3 return the three ID bytes and position
         4 wraps to the first. */
      return jedec[(flash->position - 1) % sizeof jedec];
    case FLASH_READ_SIGNATURE:
      /* The three bytes after the opcode are dummies and read 0xFF; the signature comes from
         position 4 on. */
      return flash->position > FLASH_SIGNATURE_DUMMY_BYTES ? FLASH_SIGNATURE : FLOATING;
    case FLASH_READ_STATUS:
      return 0x00; /* idle, unprotected */
    default:
      return FLOATING; /* reads of the blank chip, and everything else */
  }
}

static uint8_t flash_exchange(struct qorio_fake_flash* flash, uint8_t mosi) {
  /* A deselected chip answers nothing and its position does not advance. */
  if (!flash->selected) return FLOATING;
  uint8_t miso = FLOATING;
  if (flash->position == 0) {
    flash->opcode = mosi;
  } else {
    miso = flash_answer(flash);
  }
  ++flash->position;
  return miso;
}

static void write_control(struct qorio_fake_machine* machine, uint8_t value) {
  uint8_t* window = machine->spi_window.bytes;
  const bool select = (value & SPI_CONTROL_RELEASE) == 0;
  /* Only a change of select resets the position, so transfers made while the chip stays selected
     continue the same command. */
  if (select != machine->flash.selected) {
    machine->flash.selected = select;
    machine->flash.position = 0;
  }
  /* START is stored cleared, so a read of the control byte finds the transfer already finished. */
  window[SPI_CONTROL] = (uint8_t)(value & ~SPI_CONTROL_START); /* the transfer ends at once */
  if ((value & SPI_CONTROL_START) == 0) return;
  const uint32_t count = value & SPI_CONTROL_COUNT;
  /* With WRITE set, the data bytes go out and stay in the register; otherwise 0x00 goes out and
     each answer replaces its data byte. For example, after opcode 0x9F, a control of 0x23 fills
     0xB00-0xB02 with the ID. */
  for (uint32_t i = 0; i < count && i < 4; ++i) {
    const bool write = (value & SPI_CONTROL_WRITE) != 0;
    const uint8_t miso = flash_exchange(&machine->flash, write ? window[SPI_DATA + i] : 0x00);
    if (!write) window[SPI_DATA + i] = miso;
  }
}

static void write_byte(struct qorio_fake_machine* machine, uint32_t offset, uint8_t value) {
  uint8_t* window = machine->spi_window.bytes;
  if (offset == SPI_CONTROL) {
    write_control(machine, value);
  } else if (offset == SPI_GRANT) {
    /* Any write with the request bit set reads back as requested and granted (0x03) at once; a
       write without it reads back 0. */
    window[offset] = (value & SPI_GRANT_REQUEST) != 0 ? SPI_GRANT_REQUEST | SPI_GRANT_GRANTED : 0;
  } else {
    window[offset] = value;
  }
}

/* Only the SPI window's physical page maps, and any other address gets NULL, including either BAR0
   itself. */
static void* map_page(void* context, uint32_t physical) {
  struct qorio_fake_machine* machine = context;
  return physical == QORIO_FAKE_SPI_WINDOW ? &machine->spi_window : NULL;
}

static void unmap_page(void* context, void* window) {
  (void)context;
  (void)window;
}

static uint32_t window_read(void* context, void* window, uint32_t offset, uint32_t count) {
  (void)context;
  const struct qorio_fake_page* page = window;
  uint32_t value = 0;
  for (uint32_t i = 0; i < count; ++i) value |= (uint32_t)page->bytes[offset + i] << (8u * i);
  return value;
}

static void window_write(void* context, void* window, uint32_t offset, uint32_t count, uint32_t value) {
  (void)window;
  /* Writes through the machine rather than the page pointer, since the SPI window is the only page
     map_page returns. A multi-byte write reaches each register in turn, low byte first. */
  for (uint32_t i = 0; i < count; ++i) write_byte(context, offset + i, (uint8_t)(value >> (8u * i)));
}

struct qorio_backend qorio_fake_machine_backend(struct qorio_fake_machine* machine, uint32_t map_reply_size) {
  /* The initializer is positional, so it follows qorio_backend's field order; the caller picks the
     map reply size. */
  struct qorio_backend backend = {machine,  map_reply_size, config_read, config_write,
                                  map_page, unmap_page,     window_read, window_write};
  return backend;
}
