// Arithmetic on numbers of the reports.
#pragma once

namespace toolkit {

// x divided by y in double precision; 0 when y is 0 (of either sign).
inline double Div(double x, double y) { return y == 0 ? 0 : x / y; }

}  // namespace toolkit
