// The texts that pin every reading of a decimal number from a text (toolkit::ToFloat64 without
// rounding, and the figures of the metric files, the metric workbooks and the detail scorecard that
// read through it): a sign, a fraction and an exponent read; blanks around the number, hexadecimal
// forms, trailing letters, the empty text and results that are not finite give 0.
#pragma once

namespace toolkit_test {

struct DecimalText {
  const char* text;
  double value;  // what the reading gives
};

inline constexpr DecimalText kDecimalTexts[] = {
    {"+5", 5},    {"-0", 0},     {" 5", 0},    {"5 ", 0},      {"1e3", 1000}, {"0x10", 0},  {"0x1A", 0},
    {"0x1p3", 0}, {"12abc", 0},  {"", 0},      {".5", 0.5},    {"-2.25", -2.25}, {"NaN", 0}, {"Inf", 0},
    {"1e400", 0},
};

}  // namespace toolkit_test
