// The device's access list, read back entry by entry: the system and the
// administrators with full access, and nobody else.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

extern "C" {
#include "qorio_access_list.h"
}

namespace tamsel {
namespace {

struct Entry {
  uint8_t type;
  uint8_t flags;
  uint32_t mask;
  std::string sid;  // S-1-5-...

  bool operator==(const Entry&) const = default;
};

uint32_t Le(const uint8_t* at, int count) {
  uint32_t value = 0;
  for (int i = 0; i < count; ++i) value |= uint32_t{at[i]} << (8 * i);
  return value;
}

// The entries of a binary ACL; empty when its header or an entry's size is wrong.
std::vector<Entry> Entries(const std::array<uint8_t, QORIO_ACCESS_LIST_SIZE>& acl) {
  if (acl[0] != 2 || Le(&acl[2], 2) != acl.size()) return {};
  std::vector<Entry> entries;
  std::size_t at = 8;
  for (uint32_t i = 0; i < Le(&acl[4], 2); ++i) {
    const uint32_t size = Le(&acl[at + 2], 2);
    const uint8_t* sid = &acl[at + 8];
    if (at + size > acl.size() || size != 8 + 8 + 4u * sid[1] || sid[0] != 1) return {};
    uint64_t authority = 0;  // six bytes, big-endian
    for (int b = 2; b < 8; ++b) authority = authority << 8 | sid[b];
    std::string text = "S-1-" + std::to_string(authority);
    for (std::size_t s = 0; s < sid[1]; ++s) text += "-" + std::to_string(Le(sid + 8 + 4 * s, 4));
    entries.push_back({acl[at], acl[at + 1], Le(&acl[at + 4], 4), text});
    at += size;
  }
  return at == acl.size() ? entries : std::vector<Entry>{};
}

TEST(QorioAccessList, FullAccessForTheSystemAndAdministratorsOnly) {
  std::array<uint8_t, QORIO_ACCESS_LIST_SIZE> acl{};
  qorio_access_list(acl.data());
  constexpr uint32_t kFileAllAccess = 0x001F01FF;
  EXPECT_EQ(Entries(acl),
            (std::vector<Entry>{{0, 0, kFileAllAccess, "S-1-5-18"}, {0, 0, kFileAllAccess, "S-1-5-32-544"}}));
}

}  // namespace
}  // namespace tamsel
