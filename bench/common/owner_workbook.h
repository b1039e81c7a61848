// The owner workbook the upload benchmarks post: a header row and, for each of `metrics` key metrics
// ("Metric <m>"), `rows` rows of the data month "Mar 2024", region "R<i % 10>", country "C<i>", code
// "K<i>", a year-to-date actual of i * 1.5 and the status "G". Written to `path`; the failure's text.
#pragma once

#include <string>

#include "toolkit/error.h"
#include "xlsx/workbook.h"

namespace pxqbench {

inline toolkit::Error WriteOwnerBenchWorkbook(const std::string& path, int metrics, int rows) {
  xlsx::Workbook book;
  auto [sheet, err] = book.AddSheet("Bench");
  if (err) return err;
  const char* titles[] = {"BUSINESS NAME", "DATA MONTH", "METRIC", "REGION", "COUNTRY", "COUNTRY CODE",
                          "METRIC DENOMINATION", "DECIMAL POINT", "YTD ACTUAL", "RAG"};
  for (int c = 0; c < 10; ++c) sheet->SetText(0, c, titles[c]);
  int row = 1;
  for (int m = 0; m < metrics; ++m)
    for (int i = 0; i < rows; ++i, ++row) {
      sheet->SetText(row, 0, "Bench");
      sheet->SetText(row, 1, "Mar 2024");
      sheet->SetText(row, 2, "Metric " + std::to_string(m));
      sheet->SetText(row, 3, "R" + std::to_string(i % 10));
      sheet->SetText(row, 4, "C" + std::to_string(i));
      sheet->SetText(row, 5, "K" + std::to_string(i));
      sheet->SetText(row, 6, "Numeric Value");
      sheet->SetText(row, 7, "No Decimal");
      sheet->SetNumber(row, 8, i * 1.5);
      sheet->SetText(row, 9, "G");
    }
  return book.Save(path);
}

}  // namespace pxqbench
