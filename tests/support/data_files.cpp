/*
 * Resolves names under the source tree's tests folder and reads them, turning an empty result into
 * a non-fatal test failure.
 */
#include "support/data_files.h"

#include "support/oracle.h"

#include <gtest/gtest.h>

namespace pxtest {

std::string DataPath(const std::string &path) { return std::string(PX3_SOURCE_DIR) + "/tests/" + path; }

std::vector<uint8_t> DataFile(const std::string &path) {
    std::vector<uint8_t> bytes = ReadFileBytes(DataPath(path));
    EXPECT_FALSE(bytes.empty()) << path;
    return bytes;
}

}  // namespace pxtest
