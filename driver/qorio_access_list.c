#include "qorio_access_list.h"

#define QORIO_ACL_REVISION 2u
#define QORIO_ACL_HEADER_SIZE 8u
#define QORIO_ACCESS_ALLOWED_ACE 0u
#define QORIO_ACE_HEADER_SIZE 8u /* type, flags, size, then the access mask */
#define QORIO_SID_REVISION 1u
#define QORIO_SID_HEADER_SIZE 8u /* revision, count, 6-byte authority */
#define QORIO_NT_AUTHORITY 5u
#define QORIO_FILE_ALL_ACCESS 0x001F01FFu

struct qorio_sid {
  uint32_t count;
  uint32_t sub_authorities[2];
};

/* S-1-5-18 and S-1-5-32-544. */
static const struct qorio_sid qorio_allowed[] = {{1, {18, 0}}, {2, {32, 544}}};

static uint8_t* qorio_put16(uint8_t* at, uint32_t value) {
  at[0] = (uint8_t)value;
  at[1] = (uint8_t)(value >> 8);
  return at + 2;
}

static uint8_t* qorio_put32(uint8_t* at, uint32_t value) {
  return qorio_put16(qorio_put16(at, value), value >> 16);
}

static uint8_t* qorio_put_ace(uint8_t* at, const struct qorio_sid* sid) {
  at[0] = QORIO_ACCESS_ALLOWED_ACE;
  at[1] = 0; /* no inheritance */
  at = qorio_put16(at + 2, QORIO_ACE_HEADER_SIZE + QORIO_SID_HEADER_SIZE + 4 * sid->count);
  at = qorio_put32(at, QORIO_FILE_ALL_ACCESS);
  at[0] = QORIO_SID_REVISION;
  at[1] = (uint8_t)sid->count;
  for (uint32_t i = 2; i < QORIO_SID_HEADER_SIZE; ++i) at[i] = 0; /* the authority, big-endian */
  at[QORIO_SID_HEADER_SIZE - 1] = QORIO_NT_AUTHORITY;
  at += QORIO_SID_HEADER_SIZE;
  for (uint32_t i = 0; i < sid->count; ++i) at = qorio_put32(at, sid->sub_authorities[i]);
  return at;
}

void qorio_access_list(uint8_t bytes[QORIO_ACCESS_LIST_SIZE]) {
  const uint32_t aces = sizeof qorio_allowed / sizeof qorio_allowed[0];
  bytes[0] = QORIO_ACL_REVISION;
  bytes[1] = 0;
  uint8_t* at = qorio_put16(bytes + 2, QORIO_ACCESS_LIST_SIZE);
  at = qorio_put16(at, aces);
  at = qorio_put16(at, 0);
  for (uint32_t i = 0; i < aces; ++i) at = qorio_put_ace(at, &qorio_allowed[i]);
}
