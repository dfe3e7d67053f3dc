/*
 * Checks the fixed bits and the digit layout on known bytes, then that freshly drawn identifiers
 * match the UUID pattern and all differ.
 */
#include "files/run_identifier.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

namespace tamsel {
namespace {

TEST(RunIdentifier, IsARandomUuidWithItsVersionAndVariantBits) {
  RunIdentifierBytes zeros{};
  RunIdentifierBytes ones;
  ones.fill(0xFF);
  EXPECT_EQ(FormatRunIdentifier(zeros), "00000000-0000-4000-8000-000000000000");
  EXPECT_EQ(FormatRunIdentifier(ones), "ffffffff-ffff-4fff-bfff-ffffffffffff");
}

TEST(RunIdentifier, NewOnesDifferAndHaveTheUuidForm) {
  // The third group must start with 4 and the fourth with 8, 9, a or b.
  const std::regex uuid("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  std::set<std::string> seen;
  for (int i = 0; i < 64; ++i) {
    const std::string id = NewRunIdentifier();
    EXPECT_TRUE(std::regex_match(id, uuid)) << id;
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 64u);
}

}  // namespace
}  // namespace tamsel
