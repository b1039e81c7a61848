// Case mapping of UTF-8 texts by Unicode's simple (one code point to one code point) mappings: É and é,
// Σ and σ; ß has no simple upper-case form and stays. Every code point is mapped on its own, without
// regard to language or context. Bytes that are not part of valid UTF-8 (a stray continuation byte, a
// truncated or over-long sequence, a surrogate, 0xFE, 0xFF) are kept as they are, and so is NUL.
//
// The mapping comes from the C library's "C.UTF-8" locale through a locale object of this library,
// made once; the process locale is never changed. Where that locale is missing, only ASCII letters are
// mapped. The functions may be called from any number of threads.
#pragma once

#include <string>
#include <string_view>

namespace toolkit {

// The lower-case form of the text.
std::string LowerText(std::string_view text);
// The upper-case form of the text.
std::string UpperText(std::string_view text);
// The text with the first character of every word in upper case and every other character unchanged
// (nothing is lowered): "very high" -> "Very High", "HIGH" stays, "in-progress" -> "In-Progress",
// "on_hold" -> "On_hold". A character begins a word when it is the first of the text or follows a
// separator: an ASCII character other than a letter, a digit or "_", or a non-ASCII white-space
// character. Non-ASCII letters and digits separate nothing ("élan vital" -> "Élan Vital").
std::string TitleText(std::string_view text);

// Appends the UTF-8 bytes of the code point (one to four; the caller passes a code point below 0x110000).
void AppendUtf8(char32_t cp, std::string* out);

}  // namespace toolkit
