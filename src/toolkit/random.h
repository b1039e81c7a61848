// Random integers and random texts from the system's cryptographic random source.
//
// Every draw comes from OpenSSL's RAND_bytes; integers and characters are taken by rejection sampling,
// so each value of the range (each character of the alphabet) is equally likely. The texts become
// session ids, reset tokens and record ids. All functions may be called from any number of threads.
// A failing random source is a failure of the process, reported by throwing std::runtime_error.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace toolkit {

// The default alphabet: 63 characters, without the lower-case letter o.
inline constexpr std::string_view kRandomAlphabet =
    "1234567890ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnpqrstuvwxyz-_";

// A uniformly distributed integer in 0 .. limit-1; a limit below 1 gives 0.
int64_t RandInt(int64_t limit);

// n characters, each drawn uniformly and independently from the bytes of baseChars (the default
// alphabet when baseChars is empty); n of 0 or less gives the empty text.
std::string GenerateRandomString(std::string_view baseChars, int n);

// GenerateRandomString with the default alphabet.
std::string RandomString(int length);

}  // namespace toolkit
