#pragma once
// Every hot step has a plain reference version, the readable statement of
// its rule, and a fast version that must give the same bytes. The programs
// run the fast ones unless built with TONARI_PLAIN=ON; tests and fuzz
// harnesses call both by name and compare them.

#ifndef TONARI_PLAIN
#define TONARI_PLAIN 0
#endif

namespace pcx {

inline constexpr bool kFastPaths = TONARI_PLAIN == 0;

}  // namespace pcx
