/*
 * Checks one JSON record line against the schema text built into the program, which is parsed once
 * and kept. Checker walks schema and value together: it follows $ref into the root's $defs,
 * applies allOf parts in turn and tries oneOf alternatives in separate Checkers. It records a
 * path-prefixed message for every rule broken rather than stopping at the first.
 * RecordSchemaProblems parses the line and runs the Checker; the two gtest helpers turn the
 * resulting list into assertion results.
 */
#include "records_support/record_schema_check.h"

#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>

#include "records_schema_text.h"

namespace tamsel {

namespace {

using json = nlohmann::json;

// Parsed on first use; a schema text that is not JSON makes json::parse throw here.
const json& Schema() {
  static const json schema = json::parse(kRecordsSchemaText);
  return schema;
}

const std::set<std::string>& KnownKeywords() {
  static const std::set<std::string> known = {
      "$schema", "title",  "description", "$defs",      "$ref",     "allOf",   "oneOf",
      "type",    "enum",   "const",       "properties", "required", "pattern", "additionalProperties",
      "minimum", "maximum"};
  return known;
}

// "integer" accepts only values parsed as integers, so 3.0 fails it while "number" accepts both;
// an unknown type name matches nothing.
bool HasType(const json& value, const std::string& type) {
  if (type == "object") return value.is_object();
  if (type == "array") return value.is_array();
  if (type == "string") return value.is_string();
  if (type == "integer") return value.is_number_integer();
  if (type == "number") return value.is_number();
  if (type == "boolean") return value.is_boolean();
  if (type == "null") return value.is_null();
  return false;
}

// Each pattern is compiled once and kept for the life of the process; regex_search later lets it
// match anywhere in the string unless the pattern is anchored.
const std::regex& Compiled(const std::string& pattern) {
  static std::map<std::string, std::regex> compiled;
  auto found = compiled.find(pattern);
  if (found == compiled.end()) {
    found = compiled.emplace(pattern, std::regex(pattern, std::regex::ECMAScript)).first;
  }
  return found->second;
}

class Checker {
 public:
  void Check(const json& schema, const json& value, const std::string& path) {
    // Unknown keywords are reported but do not stop the check, so the known ones still apply.
    for (const auto& [keyword, rule] : schema.items()) {
      if (KnownKeywords().count(keyword) == 0) {
        Problem(path, "the schema's keyword " + keyword + " is not understood by this checker");
      }
    }
    if (schema.contains("$ref")) {
      const std::string ref = schema["$ref"];
      const std::string prefix = "#/$defs/";
      // Only references of the form #/$defs/NAME into the root schema resolve.
      if (ref.rfind(prefix, 0) != 0 || !Schema()["$defs"].contains(ref.substr(prefix.size()))) {
        Problem(path, "the schema's $ref " + ref + " names nothing");
      } else {
        Check(Schema()["$defs"][ref.substr(prefix.size())], value, path);
      }
    }
    if (schema.contains("allOf")) {
      for (const json& part : schema["allOf"]) {
        Check(part, value, path);
      }
    }
    if (schema.contains("oneOf")) {
      CheckOneOf(schema["oneOf"], value, path);
    }
    if (schema.contains("type")) {
      const json& type = schema["type"];
      bool matches = false;
      for (const json& one : type.is_array() ? type : json::array({type})) {
        matches = matches || HasType(value, one.get<std::string>());
      }
      // A wrong type ends the check here, so a null where an object is expected yields one
      // problem, not one per missing field.
      if (!matches) {
        Problem(path, value.dump() + " is not " + type.dump());
        return;
      }
    }
    if (schema.contains("const") && value != schema["const"]) {
      Problem(path, value.dump() + " is not " + schema["const"].dump());
    }
    if (schema.contains("enum")) {
      const json& names = schema["enum"];
      if (std::find(names.begin(), names.end(), value) == names.end()) {
        Problem(path, value.dump() + " is not one of " + names.dump());
      }
    }
    if (value.is_string() && schema.contains("pattern") &&
        !std::regex_search(value.get<std::string>(), Compiled(schema["pattern"]))) {
      Problem(path, value.dump() + " does not match " + schema["pattern"].get<std::string>());
    }
    if (value.is_number()) {
      if (schema.contains("minimum") && value.get<double>() < schema["minimum"].get<double>()) {
        Problem(path, value.dump() + " is below " + schema["minimum"].dump());
      }
      if (schema.contains("maximum") && value.get<double>() > schema["maximum"].get<double>()) {
        Problem(path, value.dump() + " is above " + schema["maximum"].dump());
      }
    }
    if (value.is_object()) {
      CheckObject(schema, value, path);
    }
  }

  // Messages in the order they were found, each written as path: what.
  std::vector<std::string> problems;

 private:
  void Problem(const std::string& path, const std::string& what) {
    problems.push_back((path.empty() ? "(record)" : path) + ": " + what);
  }

  // Passes only when exactly one alternative has no problems. Otherwise it adds a count of the
  // matches and the problems of the closest alternative, the first one with the fewest problems,
  // so a record near one kind shows that kind's complaints.
  void CheckOneOf(const json& alternatives, const json& value, const std::string& path) {
    std::vector<std::string> closest;
    int matching = 0;
    for (const json& alternative : alternatives) {
      Checker one;
      one.Check(alternative, value, path);
      if (one.problems.empty()) {
        ++matching;
      } else if (closest.empty() || one.problems.size() < closest.size()) {
        closest = one.problems;
      }
    }
    if (matching != 1) {
      Problem(path, "matches " + std::to_string(matching) + " of the record kinds, not one");
      problems.insert(problems.end(), closest.begin(), closest.end());
    }
  }

  void CheckObject(const json& schema, const json& value, const std::string& path) {
    // Paths join with dots, so times_ms and board give times_ms.board.
    const std::string prefix = path.empty() ? "" : path + ".";
    if (schema.contains("required")) {
      for (const json& key : schema["required"]) {
        if (!value.contains(key.get<std::string>())) {
          Problem(prefix + key.get<std::string>(), "missing");
        }
      }
    }
    const json properties = schema.value("properties", json::object());
    for (const auto& [key, member] : value.items()) {
      if (properties.contains(key)) {
        Check(properties[key], member, prefix + key);
      } else if (schema.contains("additionalProperties") && schema["additionalProperties"] == false) {
        Problem(prefix + key, "a field the schema does not name");
      }
    }
  }
};

}  // namespace

std::vector<std::string> RecordSchemaProblems(std::string_view line) {
  // Parsing without exceptions marks bad JSON as discarded; the message shows at most 80
  // characters of the line.
  const json value = json::parse(line.begin(), line.end(), nullptr, false);
  if (value.is_discarded()) {
    return {"not a JSON text: " + std::string(line.substr(0, 80))};
  }
  Checker checker;
  checker.Check(Schema(), value, "");
  return checker.problems;
}

testing::AssertionResult ConformsToRecordSchema(std::string_view line) {
  const std::vector<std::string> problems = RecordSchemaProblems(line);
  if (problems.empty()) {
    return testing::AssertionSuccess();
  }
  testing::AssertionResult failure = testing::AssertionFailure();
  failure << "the record breaks docs/records.schema.json:";
  for (const std::string& problem : problems) {
    failure << "\n  " << problem;
  }
  // The failure lists each problem on its own indented line and ends with the whole line.
  return failure << "\n  in " << line;
}

testing::AssertionResult RecordsFileConformsToSchema(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A missing file reads as empty and fails here. Requiring the final line feed means every find
  // below succeeds, so end is never npos.
  if (text.empty() || text.back() != '\n') {
    return testing::AssertionFailure() << path << " is missing, empty or does not end in a line feed";
  }
  std::size_t start = 0;
  // Lines count from 1, and the first bad line ends the check; a blank line in the middle counts
  // as not JSON.
  for (int number = 1; start < text.size(); ++number) {
    const std::size_t end = text.find('\n', start);
    const testing::AssertionResult line =
        ConformsToRecordSchema(std::string_view(text).substr(start, end - start));
    if (!line) {
      return testing::AssertionFailure() << path << " line " << number << ": " << line.message();
    }
    start = end + 1;
  }
  return testing::AssertionSuccess();
}

}  // namespace tamsel
