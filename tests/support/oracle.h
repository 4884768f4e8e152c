// Running the independent tools that tests cross-check against (Debian's
// /usr/bin/python3 with Pillow, numpy and OpenCV; ImageMagick; netpbm; ...).
#ifndef PX_TESTS_SUPPORT_ORACLE_H
#define PX_TESTS_SUPPORT_ORACLE_H

#include <cstdint>
#include <string>
#include <vector>

namespace pxtest {

// Runs `command` through the shell; returns its exit status and fills `out`
// with what it printed on stdout.
int RunCommand(const std::string &command, std::string *out = nullptr);

// Runs a Python script with /usr/bin/python3 (never the first python3 on
// PATH, which may lack Debian's modules). `args` are passed as sys.argv[1:].
// Returns the exit status; stdout goes to `out`.
int RunPython(const std::string &script, const std::vector<std::string> &args, std::string *out = nullptr);

// True when /usr/bin/python3 can import every module named (for GTEST_SKIP
// on a machine without the cross-check tools).
bool PythonHas(const std::vector<std::string> &modules);

// The cross-checks most tests need from Pillow, each one script run through
// RunPython. A script that fails is a test failure, and gives an empty result.
//
// The pixels Pillow decodes from the image file at `path`, converted to
// `mode` ("RGB", "RGBA", ...; empty keeps the file's own mode), as lowercase
// hexadecimal digits.
std::string PillowPixelsHex(const std::string &path, const std::string &mode = "");
// What `expression` gives for the image opened from `path` as `im` (and
// `args` as the list a), printed as Python prints it with a newline; a tuple
// prints as its items separated by spaces.
std::string PillowEval(const std::string &path, const std::string &expression,
                       const std::vector<std::string> &args = {});
// The file Pillow writes for width x height pixels in `mode` as `format`,
// with `options` as the save keywords (such as "quality=75").
std::vector<uint8_t> PillowEncode(const std::vector<uint8_t> &pixels, const std::string &mode, int width,
                                  int height, const std::string &format, const std::string &options = "");

// Bytes as lowercase hexadecimal digits, and back (either case; the decode
// stops at the first pair that is not hexadecimal).
std::string HexOf(const std::vector<uint8_t> &bytes);
std::vector<uint8_t> BytesOfHex(const std::string &hex);

// A fresh private directory for a test's files, removed when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const std::string &Path() const { return path_; }
    std::string File(const std::string &name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

std::vector<uint8_t> ReadFileBytes(const std::string &path);
void WriteFileBytes(const std::string &path, const std::vector<uint8_t> &bytes);

// Deterministic pseudo-random bytes (xorshift), the same on every machine.
std::vector<uint8_t> PseudoRandomBytes(size_t n, uint32_t seed);

}  // namespace pxtest

#endif
