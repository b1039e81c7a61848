// The system's text formatting: Sprintf with the verbs %v %+v %s %d %f %e %g %q %t %x %X %c %T and %%,
// flags "-", "+", "0", " ", width and precision. %v writes a value's default text form: texts unchanged,
// numbers in their shortest decimal form, lists as "[a b]", maps as "map[k:v]" with sorted keys, records as
// their field values in braces, times as "2006-01-02 15:04:05 +0000 UTC", errors as their text, and the
// absent value as "<nil>". A verb that does not fit its argument prints "%!d(string=x)"; a missing
// argument "%!d(MISSING)"; extra arguments "%!(EXTRA type=value)".
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "toolkit/error.h"
#include "toolkit/value.h"

namespace toolkit {

std::string SprintfValues(std::string_view format, std::initializer_list<Value> args);

template <class... A>
std::string Sprintf(std::string_view format, const A&... args) {
  return SprintfValues(format, {Value(args)...});
}

// As SprintfValues, with the text each argument gives (its verb's output, or its part of the EXTRA
// note) passed through `piece`; the format's own text is kept as it is. Null `piece` changes nothing.
std::string SprintfValuesMapped(std::string_view format, std::initializer_list<Value> args,
                                std::string (*piece)(std::string_view));

// The default text form of one value (what %v writes).
std::string FormatValue(const Value& v);

// A text in double quotes with backslash escapes: \a \b \f \n \r \t \v \\ \" for those characters, \xNN for
// other control bytes, DEL and bytes that are not valid UTF-8, and \uNNNN for U+0080..U+009F; other valid
// UTF-8 stays as it is.
std::string Quote(std::string_view s);

// An error whose text is the format filled with the arguments.
template <class... A>
Error Errorf(std::string_view format, const A&... args) {
  return Error(SprintfValues(format, {Value(args)...}));
}

}  // namespace toolkit
