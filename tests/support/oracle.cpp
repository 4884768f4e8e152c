/*
 * Runs external programs for cross-checks and carries data to and from them. The Python helpers
 * all go through RunPython, which saves the script in a temporary directory and hands a quoted
 * command line to RunCommand. Pixels and results travel as text on stdout or as files in a
 * TempDir. The Pillow helpers turn a non-zero status into a test failure, while PythonHas only
 * reports it as false. On Windows RunCommand itself fails the test, so whatever is built on it
 * fails there too.
 */
#include "support/oracle.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#ifdef _WIN32
#include <windows.h>
#else
#include <sys/wait.h>
#endif

namespace pxtest {

#ifdef _WIN32
// The tools are Linux programs: a test that needs one runs on Linux only and
// is listed in tests/win32/linux_only.txt, which the Windows run leaves out.
int RunCommand(const std::string &command, std::string *out) {
    // ADD_FAILURE does not end the test, so the caller goes on and sees -1 as a failed run.
    ADD_FAILURE() << "runs a Linux tool (list the test in tests/win32/linux_only.txt): " << command;
    if (out) out->clear();
    return -1;
}
#else
int RunCommand(const std::string &command, std::string *out) {
    // PX3_TEST_TOOL_LOG names a file that collects the tests that run a tool:
    // the source of tests/win32/linux_only.txt.
    // Run each test alone (as ctest does), so that fixtures one test makes
    // and keeps for the next are counted for every test that needs them; a
    // suite whose set-up runs a tool is listed whole.
    if (const char *log = std::getenv("PX3_TEST_TOOL_LOG")) {
        const testing::UnitTest *unit = testing::UnitTest::GetInstance();
        // Appending lets tests run in separate processes add to one list. A test that runs several
        // tools appears several times.
        std::ofstream f(log, std::ios::app);
        // There is no current test during a suite's set-up, which is when the suite name with a
        // wildcard is written instead.
        if (const testing::TestInfo *t = unit->current_test_info())
            f << t->test_suite_name() << "." << t->name() << "\n";
        else if (const testing::TestSuite *s = unit->current_test_suite())
            f << s->name() << ".*\n";
    }
    // Only stdout is captured; stderr stays that of the test process unless the command redirects
    // it.
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe) return -1;
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) text.append(buf, n);
    int status = pclose(pipe);
    // The text is handed over even when the command fails, but is left untouched when popen itself
    // fails.
    if (out) *out = text;
    // A shell ended by a signal has no exit status and also gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
#endif

namespace {
// Wraps a word in single quotes for the shell. A quote inside closes the string, adds an escaped
// quote and opens it again, so it's becomes 'it'\''s'. An empty string becomes '', which keeps its
// place in sys.argv; PillowPixelsHex needs that for an empty mode.
std::string Quote(const std::string &s) {
    std::string q(1, '\'');
    for (char c : s) {
        if (c == '\'')
            q.append("'\\''");
        else
            q.push_back(c);
    }
    q.push_back('\'');
    return q;
}
}  // namespace

int RunPython(const std::string &script, const std::vector<std::string> &args, std::string *out) {
    TempDir dir;
    std::string path = dir.File("oracle.py");
    {
        // The inner block closes the stream, so the script is flushed to disk before Python opens
        // it.
        std::ofstream f(path);
        f << script;
    }
    std::string command = "/usr/bin/python3 " + Quote(path);
    for (const std::string &a : args) command += " " + Quote(a);
    return RunCommand(command, out);
}

bool PythonHas(const std::vector<std::string> &modules) {
    std::string script;
    // A failed import ends the script with a non-zero status, so one absent module makes the whole
    // answer false.
    for (const std::string &m : modules) script += "import " + m + "\n";
    return RunPython(script, {}) == 0;
}

std::string PillowPixelsHex(const std::string &path, const std::string &mode) {
    std::string out;
    const int status = RunPython("import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\n"
                                 "if sys.argv[2]: im = im.convert(sys.argv[2])\n"
                                 "sys.stdout.write(im.tobytes().hex())\n",
                                 {path, mode}, &out);
    if (status != 0) ADD_FAILURE() << "Pillow could not read " << path;
    return status == 0 ? out : std::string();
}

std::string PillowEval(const std::string &path, const std::string &expression, const std::vector<std::string> &args) {
    // The path and expression fill sys.argv[1] and [2], so the extra arguments start at [3], where
    // the script takes its list a.
    std::vector<std::string> argv{path, expression};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string out;
    const int status = RunPython("import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\na = sys.argv[3:]\n"
                                 "v = eval(sys.argv[2])\n"
                                 "print(*v) if isinstance(v, tuple) else print(v)\n",
                                 argv, &out);
    if (status != 0) ADD_FAILURE() << "Pillow could not evaluate " << expression << " for " << path;
    return status == 0 ? out : std::string();
}

std::vector<uint8_t> PillowEncode(const std::vector<uint8_t> &pixels, const std::string &mode, int width, int height,
                                  const std::string &format, const std::string &options) {
    TempDir dir;
    WriteFileBytes(dir.File("in.raw"), pixels);
    // The options are source text for dict(): quality=75 becomes dict(quality=75), and an empty
    // string gives no keywords. The format is passed by name because the output file has no
    // extension to infer it from.
    const int status = RunPython("import sys\nfrom PIL import Image\n"
                                 "im = Image.frombytes(sys.argv[3], (int(sys.argv[4]), int(sys.argv[5])),"
                                 " open(sys.argv[1], 'rb').read())\n"
                                 "im.save(sys.argv[2], sys.argv[6], **eval('dict(' + sys.argv[7] + ')'))\n",
                                 {dir.File("in.raw"), dir.File("out"), mode, std::to_string(width),
                                  std::to_string(height), format, options});
    if (status != 0) ADD_FAILURE() << "Pillow could not write " << format << " (" << options << ")";
    return status == 0 ? ReadFileBytes(dir.File("out")) : std::vector<uint8_t>();
}

std::string HexOf(const std::vector<uint8_t> &bytes) {
    static const char *digits = "0123456789abcdef";
    std::string s;
    // The high half comes first: 0xAF gives a, then f.
    for (uint8_t b : bytes) s += digits[b >> 4], s += digits[b & 15];
    return s;
}

std::vector<uint8_t> BytesOfHex(const std::string &hex) {
    auto value = [](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    };
    std::vector<uint8_t> bytes;
    // Digits are taken in pairs and a lone last character is ignored, so a newline after complete
    // pairs does no harm.
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        const int hi = value(hex[i]), lo = value(hex[i + 1]);
        if (hi < 0 || lo < 0) break;
        bytes.push_back(static_cast<uint8_t>(hi * 16 + lo));
    }
    return bytes;
}

TempDir::TempDir() {
#ifdef _WIN32
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        // The process id keeps parallel processes apart and the counter separates objects within
        // one. A name that already exists makes create_directory return false, and the next number
        // is tried.
        std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                    ("px3test." + std::to_string(GetCurrentProcessId()) + "." +
                                     std::to_string(counter.fetch_add(1)));
        std::error_code ec;
        if (std::filesystem::create_directory(dir, ec)) {
            path_ = dir.generic_string();
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary directory");
#else
    std::string pattern = (std::filesystem::temp_directory_path() / "px3test.XXXXXX").string();
    // mkdtemp replaces the X characters in place, so it needs a writable, zero-terminated buffer.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
    path_ = buf.data();
#endif
}

TempDir::~TempDir() {
    // The error_code overload reports a failed removal without throwing, which a destructor must
    // not do.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::vector<uint8_t> ReadFileBytes(const std::string &path) {
    // A file that cannot be opened reads as empty, so callers cannot tell it from an empty one.
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::string &path, const std::vector<uint8_t> &bytes) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> PseudoRandomBytes(size_t n, uint32_t seed) {
    std::vector<uint8_t> v(n);
    // Xorshift never leaves the state 0, so a zero seed is replaced by a fixed non-zero one.
    uint32_t x = seed ? seed : 0x9E3779B9u;
    for (size_t i = 0; i < n; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        v[i] = static_cast<uint8_t>(x >> 24);
    }
    return v;
}

}  // namespace pxtest
