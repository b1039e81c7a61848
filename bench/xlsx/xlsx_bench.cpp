// Writes a styled report of ROWS rows and 20 columns and reads it back, then has openpyxl (Debian's
// python3-openpyxl) do the same in the same run, and prints rows per second of both and the ratios.
// openpyxl reads in its fast read-only mode, values only; the layer's read does the same, and once
// more with every cell's displayed text. PXQ_XLSX_BENCH_ROWS sets ROWS (default 50,000; the openpyxl
// side takes about a minute per 50,000 rows); PXQ_XLSX_BENCH_SKIP_OPENPYXL=1 skips the baseline;
// PXQ_XLSX_BENCH_KEEP=1 keeps the files. The machine is shared: each of the layer's and the floors'
// measures runs PXQ_XLSX_BENCH_REPS times (default 3) and its best run counts, and the load average
// is printed beside the figures. The floor rows write the same cells straight through the
// writer library the layer stands on, and inflate and scan the sheet part the reader must decode.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <xlsxwriter.h>
#include <zip.h>

#include "xlsx/reader.h"
#include "xlsx/workbook.h"

namespace {

constexpr int kCols = 20;
int g_rows = 50000;
std::string g_dir;
double g_write_rate = 0, g_read_rate = 0, g_write_floor_rate = 0, g_read_floor_rate = 0;

std::string ReportPath() { return g_dir + "/report.xlsx"; }

toolkit::Error WriteReport(const std::string& path) {
  xlsx::Workbook book;
  auto [sheet, err] = book.AddSheet("Report");
  if (err) return err;
  xlsx::Style head;
  head.font.bold = true;
  head.font.color = xlsx::Color::RGB(0xFFFFFF);
  head.fill.pattern = xlsx::FillPattern::Solid;
  head.fill.fg = xlsx::Color::RGB(0x2D6CA2);
  head.Borders(xlsx::BorderStyle::Thin);
  xlsx::Style text;
  text.Borders(xlsx::BorderStyle::Thin);
  xlsx::Style money = text;
  money.number_format = "#,##0.00";
  xlsx::Style pct = text;
  pct.number_format = "0.0%";
  xlsx::Style date = text;
  date.number_format = "dd/mm/yyyy";
  xlsx::StyleId h = book.AddStyle(head), t = book.AddStyle(text), m = book.AddStyle(money), p = book.AddStyle(pct),
                d = book.AddStyle(date);
  for (int c = 0; c < kCols; ++c) sheet->Set(0, c, "Column " + std::to_string(c + 1), h);
  for (int r = 1; r <= g_rows; ++r) {
    for (int c = 0; c < kCols; ++c) {
      switch (c % 4) {
        case 0: sheet->Set(r, c, "Country " + std::to_string((r * 7 + c) % 500), t); break;
        case 1: sheet->Set(r, c, r * 1.25 + c, m); break;
        case 2: sheet->Set(r, c, (r % 1000) / 1000.0, p); break;
        case 3: sheet->Set(r, c, 43466.0 + r % 365, d); break;
      }
    }
  }
  sheet->FreezePanes(1, 0);
  sheet->SetColumnWidth(0, kCols - 1, 15);
  return book.Save(path);
}

void BM_WriteReport(benchmark::State& state) {
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    toolkit::Error err = WriteReport(ReportPath());
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (err) state.SkipWithError(err.Text().c_str());
    g_write_rate = std::max(g_write_rate, g_rows / secs);
  }
  state.counters["rows_per_s"] = g_write_rate;
}

// The write floor: the same cells and formats handed straight to the zip and XML writer the layer
// stands on, set up as the layer sets it up (constant memory, a 256 KiB buffer on its row file), with
// no cell staging of ours in between.
void BM_WriteFloor(benchmark::State& state) {
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    lxw_workbook_options opt{};
    opt.constant_memory = LXW_TRUE;
    std::string tmpdir = g_dir;
    opt.tmpdir = tmpdir.data();
    lxw_workbook* wb = workbook_new_opt((g_dir + "/floor.xlsx").c_str(), &opt);
    lxw_worksheet* ws = workbook_add_worksheet(wb, "Report");
    std::vector<char> row_buffer(256 * 1024);
    if (ws->optimize_tmpfile) std::setvbuf(ws->optimize_tmpfile, row_buffer.data(), _IOFBF, row_buffer.size());
    auto bordered = [&](lxw_format* f) {
      format_set_border(f, LXW_BORDER_THIN);
      return f;
    };
    lxw_format* h = bordered(workbook_add_format(wb));
    format_set_bold(h);
    format_set_font_color(h, 0xFFFFFF);
    format_set_pattern(h, LXW_PATTERN_SOLID);
    format_set_bg_color(h, 0x2D6CA2);
    lxw_format* t = bordered(workbook_add_format(wb));
    lxw_format* m = bordered(workbook_add_format(wb));
    format_set_num_format(m, "#,##0.00");
    lxw_format* p = bordered(workbook_add_format(wb));
    format_set_num_format(p, "0.0%");
    lxw_format* d = bordered(workbook_add_format(wb));
    format_set_num_format(d, "dd/mm/yyyy");
    worksheet_freeze_panes(ws, 1, 0);
    worksheet_set_column(ws, 0, kCols - 1, 15, nullptr);
    for (int c = 0; c < kCols; ++c) worksheet_write_string(ws, 0, c, ("Column " + std::to_string(c + 1)).c_str(), h);
    for (int r = 1; r <= g_rows; ++r) {
      for (int c = 0; c < kCols; ++c) {
        switch (c % 4) {
          case 0: worksheet_write_string(ws, r, c, ("Country " + std::to_string((r * 7 + c) % 500)).c_str(), t); break;
          case 1: worksheet_write_number(ws, r, c, r * 1.25 + c, m); break;
          case 2: worksheet_write_number(ws, r, c, (r % 1000) / 1000.0, p); break;
          case 3: worksheet_write_number(ws, r, c, 43466.0 + r % 365, d); break;
        }
      }
    }
    if (workbook_close(wb) != LXW_NO_ERROR) state.SkipWithError("the floor's workbook did not close");
    g_write_floor_rate =
        std::max(g_write_floor_rate, g_rows / std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  state.counters["rows_per_s"] = g_write_floor_rate;
}

// The read floor: inflating the sheet's part of the layer's own file and finding each cell's element
// in it, the work any reader of the values must do before it decodes one cell.
void BM_ReadFloor(benchmark::State& state) {
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    int zerr = 0;
    zip_t* z = zip_open(ReportPath().c_str(), ZIP_RDONLY, &zerr);
    zip_file_t* f = z ? zip_fopen(z, "xl/worksheets/sheet1.xml", 0) : nullptr;
    if (!f) {
      state.SkipWithError("the sheet's part did not open");
      if (z) zip_discard(z);
      return;
    }
    std::string chunk(1 << 16, '\0');
    size_t cells = 0;
    char last = 0;
    zip_int64_t n;
    while ((n = zip_fread(f, chunk.data(), chunk.size())) > 0) {
      const char* b = chunk.data();
      const char* e = b + n;
      if (last == '<' && *b == 'c') ++cells;
      for (const char* q = b; (q = static_cast<const char*>(std::memchr(q, '<', e - q))) != nullptr; ++q)
        if (q + 1 < e && q[1] == 'c' && (q + 2 >= e || q[2] == ' ' || q[2] == '>')) ++cells;
      last = e[-1];
    }
    zip_fclose(f);
    zip_discard(z);
    benchmark::DoNotOptimize(cells);
    g_read_floor_rate =
        std::max(g_read_floor_rate, g_rows / std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  state.counters["rows_per_s"] = g_read_floor_rate;
}

// Reads every cell's value, as openpyxl's values do: the stored text, and the number of numeric cells;
// with `texts` also the displayed text under the cell's number format, which openpyxl does not make.
void ReadReport(benchmark::State& state, bool texts, double* rate) {
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    auto [r, err] = xlsx::Reader::Open(ReportPath());
    if (err) {
      state.SkipWithError(err.Text().c_str());
      return;
    }
    auto [sheet, e2] = r.Sheet(0);
    if (e2) {
      state.SkipWithError(e2.Text().c_str());
      return;
    }
    size_t bytes = 0;
    for (int i = 0; i < sheet.RowCount(); ++i) {
      xlsx::RowView row = sheet.Row(i);
      for (int c = 0; c < row.Size(); ++c) {
        xlsx::CellView cell = row.Cell(c);
        bytes += cell.Raw().size();
        if (cell.Type() == xlsx::CellType::Number) bytes += static_cast<size_t>(cell.Number().first) & 1;
        if (texts) bytes += cell.Text().size();
      }
    }
    benchmark::DoNotOptimize(bytes);
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    *rate = std::max(*rate, g_rows / secs);
  }
  state.counters["rows_per_s"] = *rate;
}

double g_text_rate = 0;
void BM_ReadReport(benchmark::State& state) { ReadReport(state, false, &g_read_rate); }
void BM_ReadReportTexts(benchmark::State& state) { ReadReport(state, true, &g_text_rate); }

int Reps() {
  const char* reps = std::getenv("PXQ_XLSX_BENCH_REPS");
  return reps ? std::max(1, std::atoi(reps)) : 3;
}

BENCHMARK(BM_WriteReport)->Iterations(1)->Repetitions(Reps())->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadReport)->Iterations(1)->Repetitions(Reps())->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadReportTexts)->Iterations(1)->Repetitions(Reps())->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WriteFloor)->Iterations(1)->Repetitions(Reps())->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadFloor)->Iterations(1)->Repetitions(Reps())->Unit(benchmark::kMillisecond)->UseRealTime();

const char* kBaseline = R"PY(
import sys, time, datetime, openpyxl
from openpyxl.styles import Font, Border, Side, PatternFill
rows, path = int(sys.argv[1]), sys.argv[2]
t0 = time.time()
wb = openpyxl.Workbook()
ws = wb.active
ws.title = "Report"
thin = Side(style="thin")
border = Border(left=thin, right=thin, top=thin, bottom=thin)
head_font = Font(bold=True, color="FFFFFF")
head_fill = PatternFill("solid", fgColor="2D6CA2")
for c in range(1, 21):
    cell = ws.cell(row=1, column=c, value="Column %d" % c)
    cell.font = head_font; cell.fill = head_fill; cell.border = border
for r in range(2, rows + 2):
    for c in range(20):
        k = c % 4
        if k == 0:
            cell = ws.cell(row=r, column=c + 1, value="Country %d" % (((r - 1) * 7 + c) % 500))
        elif k == 1:
            cell = ws.cell(row=r, column=c + 1, value=(r - 1) * 1.25 + c); cell.number_format = "#,##0.00"
        elif k == 2:
            cell = ws.cell(row=r, column=c + 1, value=((r - 1) % 1000) / 1000.0); cell.number_format = "0.0%"
        else:
            cell = ws.cell(row=r, column=c + 1, value=43466.0 + (r - 1) % 365); cell.number_format = "dd/mm/yyyy"
        cell.border = border
ws.freeze_panes = "A2"
wb.save(path)
t1 = time.time()
wb = openpyxl.load_workbook(path, read_only=True)
n = 0
for row in wb["Report"].iter_rows(values_only=True):
    for v in row:
        n += len(str(v))
t2 = time.time()
print("%f %f" % (t1 - t0, t2 - t1))
)PY";

std::string LoadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

std::string Python() { return ::access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3"; }

}  // namespace

int main(int argc, char** argv) {
  if (const char* rows = std::getenv("PXQ_XLSX_BENCH_ROWS")) g_rows = std::max(1, std::atoi(rows));
  std::string tmpl = (std::filesystem::temp_directory_path() / "xlsx-bench-XXXXXX").string();
  if (!::mkdtemp(tmpl.data())) return 1;
  g_dir = tmpl;
  std::string load_before = LoadAverage();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  const char* skip = std::getenv("PXQ_XLSX_BENCH_SKIP_OPENPYXL");
  if (!(skip && std::string(skip) == "1")) {
    std::ofstream(g_dir + "/baseline.py") << kBaseline;
    std::string cmd = Python() + " " + g_dir + "/baseline.py " + std::to_string(g_rows) + " " + g_dir + "/openpyxl.xlsx";
    FILE* p = ::popen(cmd.c_str(), "r");
    double w = 0, r = 0;
    if (p && std::fscanf(p, "%lf %lf", &w, &r) == 2 && w > 0 && r > 0) {
      double pw = g_rows / w, pr = g_rows / r;
      std::printf("\n%d rows x %d columns, styled; openpyxl %.1f s to write, %.1f s to read\n", g_rows, kCols, w, r);
      std::printf("%-8s %14s %14s %8s\n", "", "xlsx rows/s", "openpyxl rows/s", "ratio");
      std::printf("%-8s %14.0f %14.0f %7.1fx\n", "write", g_write_rate, pw, g_write_rate / pw);
      std::printf("%-8s %14.0f %14.0f %7.1fx\n", "read", g_read_rate, pr, g_read_rate / pr);
      std::printf("%-8s %14.0f %14s %7.1fx  (values and displayed texts)\n", "read+text", g_text_rate, "-", g_text_rate / pr);
      std::printf("\nfloor (the bytes every writer and reader of this file must make)\n");
      std::printf("%-12s %14.0f rows/s %7.1fx openpyxl; the layer at %.2f of it\n", "write floor", g_write_floor_rate,
                  g_write_floor_rate / pw, g_write_rate / g_write_floor_rate);
      std::printf("%-12s %14.0f rows/s %7.1fx openpyxl; the layer at %.2f of it\n", "read floor", g_read_floor_rate,
                  g_read_floor_rate / pr, g_read_rate / g_read_floor_rate);
      std::printf("load average (1, 5, 15 min): %s at the start, %s at the end\n", load_before.c_str(),
                  LoadAverage().c_str());
    } else {
      std::printf("openpyxl baseline did not run (is python3-openpyxl installed?)\n");
    }
    if (p) ::pclose(p);
  }
  if (!std::getenv("PXQ_XLSX_BENCH_KEEP")) std::filesystem::remove_all(g_dir); else std::printf("kept %s\n", g_dir.c_str());
  return 0;
}
