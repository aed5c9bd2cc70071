#pragma once
// The messages between the program and its Perl host process.
//
// Start:    the host sends one reply: empty when it is ready, else why it cannot serve
//           (in Russian), and ends.
// Request:  one byte of command, a 32-bit little-endian length, that many bytes.
// Reply:    a 32-bit little-endian length, that many bytes (UTF-8).
//
//   'E' code   evaluate the UTF-8 code; the reply is the error text, empty on success
//   'V' name   the value of the package variable $main::name as UTF-8, empty when unset
//
// The host ends when its input ends.
// The program (src/core/editor/PerlBridge.cpp) keeps its own copy of these values.

#include <cstdint>

namespace shelvix::perlhost {

constexpr char kEvaluate = 'E';
constexpr char kVariable = 'V';
// Longest message either side accepts.
constexpr std::uint32_t kMaxMessage = 64u << 20;
// Exit code of a host whose script was refused memory by the address space limit (Perl
// ends its process then).
constexpr int kExitOutOfMemory = 86;

}  // namespace shelvix::perlhost
