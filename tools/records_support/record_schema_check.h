#pragma once
// Test support: checks record lines against the written schema
// docs/records.schema.json (carried into the build), so every test that makes
// records can prove them to be what docs/records.md promises. The checker
// understands the JSON Schema keywords that file uses ($ref, allOf, oneOf,
// type, enum, const, properties, required, additionalProperties, pattern,
// minimum, maximum) and calls any other keyword a problem, so a schema edit
// can never go unchecked.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace tamsel {

// What in the line breaks the schema ("times_ms.board: null is not object");
// empty when the line is a valid record.
std::vector<std::string> RecordSchemaProblems(std::string_view line);

// For EXPECT_TRUE: one line, or every line of a records file (the file must
// end in a line feed and hold at least one line).
testing::AssertionResult ConformsToRecordSchema(std::string_view line);
testing::AssertionResult RecordsFileConformsToSchema(const std::string& path);

}  // namespace tamsel
