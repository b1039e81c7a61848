// The list type of every record field of duv-ev: a list that keeps whether it is null (see
// toolkit/nullable_list.h).
#pragma once

#include "toolkit/nullable_list.h"

namespace duvev {

template <class T>
using NullableList = toolkit::NullableList<T>;

}  // namespace duvev
