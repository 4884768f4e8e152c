// Runs the independent Python model of the own formats (ownformats_model.py).
#ifndef PX_TESTS_CODECS_OWNFORMATS_MODEL_H
#define PX_TESTS_CODECS_OWNFORMATS_MODEL_H

#include "support/oracle.h"

#include <string>
#include <vector>

namespace pxtest {

inline int RunOwnFormatsModel(const std::vector<std::string> &args, std::string *out) {
    const std::string script = "import runpy, sys\nsys.argv = ['model'] + sys.argv[1:]\nrunpy.run_path('" PX3_SOURCE_DIR
                               "/tests/codecs/ownformats_model.py', run_name='__main__')\n";
    return RunPython(script, args, out);
}

inline std::string Hex(const std::vector<uint8_t> &v) {
    static const char *d = "0123456789abcdef";
    std::string s;
    for (uint8_t b : v) {
        s += d[b >> 4];
        s += d[b & 15];
    }
    return s;
}

// The contents of string field `name` in the model's JSON output.
inline std::string JsonString(const std::string &json, const std::string &name) {
    size_t at = json.find("\"" + name + "\": \"");
    if (at == std::string::npos) return "<missing " + name + ">";
    at += name.size() + 5;
    return json.substr(at, json.find('"', at) - at);
}

}  // namespace pxtest

#endif
