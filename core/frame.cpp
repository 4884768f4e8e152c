/*
 * Sorts the exception in flight by rethrowing it, so outside a catch handler `throw;` would
 * terminate the program.
 */
#include "core/frame.h"

#include <exception>

int ErrorFromCurrentException() noexcept {
    try {
        throw;
    } catch (const PXException &e) {
        DebugMessage(1, "PXLib Error : %s\n", e.what());
        // Code 0 would read as success, hence the fallback.
        return e.Code() ? e.Code() : kErrUnsupported;
    } catch (const std::bad_alloc &) {
        return kErrNoMemory;
    } catch (const std::length_error &) {
        return kErrNoMemory;
    } catch (const std::out_of_range &) {
        return kErrBadArgument;
    } catch (...) {
        return kErrUnsupported;
    }
}
