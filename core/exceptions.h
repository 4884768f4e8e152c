// The exceptions that travel inside the library; API frames catch them all.
#ifndef PX_CORE_EXCEPTIONS_H
#define PX_CORE_EXCEPTIONS_H

#include "pexilar_win.h"

#include <exception>
#include <string>
#include <utility>

// Raised by the JPEG and PNG glue and the metadata parsers; the codec that
// drove the work turns it into its own error code.
class PXException : public std::exception {
public:
    explicit PXException(std::string message, int code = 0) : message_(std::move(message)), code_(code) {}
    const char *what() const noexcept override { return message_.c_str(); }
    int Code() const noexcept { return code_; }

private:
    std::string message_;
    int code_;
};

// A thread-local slot could not be set; carries GetLastError's value.
struct TlsException {
    DWORD error;
};

#endif
