#include "support/oracle.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <gtest/gtest.h>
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
    ADD_FAILURE() << "runs a Linux tool (list the test in tests/win32/linux_only.txt): " << command;
    if (out) out->clear();
    return -1;
}
#else
int RunCommand(const std::string &command, std::string *out) {
    // PX3_TEST_TOOL_LOG names a file that collects the tests that run a tool:
    // the source of tests/win32/linux_only.txt (scripts/linux-only-tests).
    // Run each test alone (as ctest does), so that fixtures one test makes
    // and keeps for the next are counted for every test that needs them; a
    // suite whose set-up runs a tool is listed whole.
    if (const char *log = std::getenv("PX3_TEST_TOOL_LOG")) {
        const testing::UnitTest *unit = testing::UnitTest::GetInstance();
        std::ofstream f(log, std::ios::app);
        if (const testing::TestInfo *t = unit->current_test_info())
            f << t->test_suite_name() << "." << t->name() << "\n";
        else if (const testing::TestSuite *s = unit->current_test_suite())
            f << s->name() << ".*\n";
    }
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe) return -1;
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) text.append(buf, n);
    int status = pclose(pipe);
    if (out) *out = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
#endif

namespace {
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
        std::ofstream f(path);
        f << script;
    }
    std::string command = "/usr/bin/python3 " + Quote(path);
    for (const std::string &a : args) command += " " + Quote(a);
    return RunCommand(command, out);
}

bool PythonHas(const std::vector<std::string> &modules) {
    std::string script;
    for (const std::string &m : modules) script += "import " + m + "\n";
    return RunPython(script, {}) == 0;
}

TempDir::TempDir() {
#ifdef _WIN32
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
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
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
    path_ = buf.data();
#endif
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::vector<uint8_t> ReadFileBytes(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::string &path, const std::vector<uint8_t> &bytes) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> PseudoRandomBytes(size_t n, uint32_t seed) {
    std::vector<uint8_t> v(n);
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
