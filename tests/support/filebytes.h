#pragma once
// A whole file as bytes, written and read back: for the tests and the fuzzers' seed writer,
// which links nothing else of the tests' support.
#include <string>

namespace testsupport {

// Writes a file with the given bytes (created or emptied first).
bool writeFile(const std::string& path, const std::string& bytes);
// The bytes of a file; empty when it cannot be read.
std::string readFile(const std::string& path);

} // namespace testsupport
