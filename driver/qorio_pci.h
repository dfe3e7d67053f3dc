/*
 * What the driver itself reads of PCI configuration space to decide a
 * request: whether a function is one writes and maps are honoured on, which
 * configuration writes it honours there, which page of it a map may reach,
 * and whether a mapped page still belongs to that function.
 */
#ifndef QORIO_PCI_H
#define QORIO_PCI_H

#include <stdbool.h>
#include <stdint.h>

#include "qorio_backend.h"

/* The one page the program maps: the SPI window, the second page of BAR0.
 * The driver never sizes BAR0 by writing it (the function is live under the
 * system's own storage driver); a BAR0 base aligned to less than 8 KiB shows
 * a BAR too small to hold that page. */
#define QORIO_SPI_WINDOW_OFFSET 0x1000u
#define QORIO_BAR0_MIN_SPAN 0x2000u

/* Where a window was mapped from: the function (its configuration address
 * of dword 0) and the BAR0 base the page lay in then. */
struct qorio_window_origin {
  uint32_t function;
  uint32_t bar0;
};

/* True when the function the enabled configuration `address` names carries
 * a supported vendor and device ID and a header of type 0. */
bool qorio_function_is_served(const struct qorio_backend* backend, uint32_t address);

/* True when a write of `width` bytes at byte `lane` of the dword `address`
 * names is one of the honoured writes on that function. */
bool qorio_config_write_is_honoured(const struct qorio_backend* backend, uint32_t address, uint32_t lane,
                                    uint32_t width);

/* Finds, on buses 0-255, the served function whose SPI window page is the
 * page at `physical`: its BAR0 a memory BAR below 4 GiB, aligned to at least
 * 8 KiB, decoding memory, and the page holding neither its MSI-X table nor
 * its pending-bit array. */
bool qorio_find_window_origin(const struct qorio_backend* backend, uint32_t physical,
                              struct qorio_window_origin* origin);

/* True while the function still decodes memory at the BAR0 base its window
 * was mapped from: false once the system moved BAR0, turned memory decoding
 * off or the function went. */
bool qorio_window_origin_holds(const struct qorio_backend* backend, const struct qorio_window_origin* origin);

#endif /* QORIO_PCI_H */
