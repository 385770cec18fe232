#pragma once

// The shared fixture files (expected Markdown trees of real and hand-written
// pages), found through the build: the CMake cache variable
// TAVELLE_FIXTURES_DIR names their directory, and the tests that read them
// are registered only when it exists. Those tests' suite names begin with
// "Fixture". A file that cannot be read fails the test that asked for it.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavelle::testing {

inline std::filesystem::path fixtures_dir() { return TAVELLE_FIXTURES_DIR; }

// The records of fixtures/mdast/<file>, one JSON text per line. A file that
// cannot be read or holds no record fails the calling test.
inline std::vector<std::string> fixture_records(std::string_view file) {
  const std::filesystem::path path = fixtures_dir() / "mdast" / file;
  std::vector<std::string> records;
  std::ifstream in(path);
  if (!in) {
    ADD_FAILURE() << "cannot read the fixture file " << path;
    return records;
  }
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) records.push_back(std::move(line));
  }
  if (records.empty()) ADD_FAILURE() << "the fixture file " << path << " holds no record";
  return records;
}

}  // namespace tavelle::testing
