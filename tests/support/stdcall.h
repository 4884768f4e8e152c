// A captureless lambda as a function of the library's callback convention
// (stdcall on 32-bit Windows, where a lambda converts only to a function
// pointer of the default convention):
//   _PX3SetCallback(pxtest::Stdcall<[](INT32, INT32, UINT_PTR) -> BOOL { ... }>, 0);
#ifndef PX_TESTS_SUPPORT_STDCALL_H
#define PX_TESTS_SUPPORT_STDCALL_H

#include "pexilar_win.h"

namespace pxtest {

template <auto F, class Signature = decltype(+F)>
struct StdcallThunk;

template <auto F, class R, class... A>
struct StdcallThunk<F, R (*)(A...)> {
    static R PX_STDCALL Call(A... a) { return F(a...); }
};

template <auto F>
inline constexpr auto Stdcall = &StdcallThunk<F>::Call;

}  // namespace pxtest

#endif
