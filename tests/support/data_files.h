// Files committed under tests/ for the tests (each data/ folder has a README
// saying how its files were made), so that a case that starts from another
// tool's file runs where that tool does not.
#ifndef PX_TESTS_SUPPORT_DATA_FILES_H
#define PX_TESTS_SUPPORT_DATA_FILES_H

#include <cstdint>
#include <string>
#include <vector>

namespace pxtest {

// The full path of tests/<path>, for tests that open the file by its name.
std::string DataPath(const std::string &path);

// The bytes of tests/<path> (a failure of the calling test when the file is
// missing or empty).
std::vector<uint8_t> DataFile(const std::string &path);

}  // namespace pxtest

#endif
