#include "workbook_check/workbook_check.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <stdexcept>

#include "toolkit/json.h"
#include "toolkit/m.h"
#include "xlsx/cell_name.h"
#include "xlsx/reader.h"

namespace workbook_check {

namespace {

// The openpyxl reader of the process: one python3 running read_workbook.py --serve, started on the first
// reading and asked for every later one (a path per line in, a line of JSON out), as starting Python and
// importing openpyxl takes longer than reading a test's workbook. Its pipes are closed on exec, so no
// other child of the test process holds them; it ends when the test process does (its input closes).
class OpenpyxlReader {
 public:
  std::string Read(const std::string& path) {
    std::lock_guard<std::mutex> lock(mu_);
    if (path.find('\n') != std::string::npos) throw std::runtime_error("a workbook path with a line break: " + path);
    if (pid_ <= 0) Start();
    const std::string line = path + "\n";
    for (size_t done = 0; done < line.size();) {
      const ssize_t n = ::write(in_, line.data() + done, line.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) Fail("cannot send the path to the openpyxl reader");
      done += static_cast<size_t>(n);
    }
    std::string answer;
    for (;;) {
      const size_t end = pending_.find('\n');
      if (end != std::string::npos) {
        answer = pending_.substr(0, end);
        pending_.erase(0, end + 1);
        return answer;
      }
      char buf[65536];
      const ssize_t n = ::read(out_, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) Fail("the openpyxl reader ended while reading " + path);
      pending_.append(buf, static_cast<size_t>(n));
    }
  }

 private:
  void Start() {
    // A reader that died is reported by the read or write failing, not by a signal ending the test.
    struct sigaction old {};
    if (::sigaction(SIGPIPE, nullptr, &old) == 0 && old.sa_handler == SIG_DFL) ::signal(SIGPIPE, SIG_IGN);
    int toChild[2], fromChild[2];
    if (::pipe2(toChild, O_CLOEXEC) != 0) throw std::runtime_error("cannot make a pipe to the openpyxl reader");
    if (::pipe2(fromChild, O_CLOEXEC) != 0) {
      ::close(toChild[0]);
      ::close(toChild[1]);
      throw std::runtime_error("cannot make a pipe from the openpyxl reader");
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::dup2(toChild[0], 0);
      ::dup2(fromChild[1], 1);
      ::execl("/usr/bin/python3", "python3", PXQ_READ_WORKBOOK_SCRIPT, "--serve", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(toChild[0]);
    ::close(fromChild[1]);
    if (pid < 0) {
      ::close(toChild[1]);
      ::close(fromChild[0]);
      throw std::runtime_error("cannot start /usr/bin/python3");
    }
    pid_ = pid;
    in_ = toChild[1];
    out_ = fromChild[0];
  }

  // Forgets the reader (the next reading starts a new one) and throws.
  [[noreturn]] void Fail(const std::string& why) {
    ::close(in_);
    ::close(out_);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    in_ = out_ = -1;
    pending_.clear();
    throw std::runtime_error(why);
  }

  std::mutex mu_;
  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  std::string pending_;
};

// What openpyxl read of the workbook, as read_workbook.py gives it; throws when it cannot read it.
toolkit::Value ReadWithOpenpyxl(const std::string& path) {
  static OpenpyxlReader* reader = new OpenpyxlReader();  // kept to the process's end
  auto [tree, jerr] = toolkit::ParseJson(reader->Read(path));
  if (jerr) throw std::runtime_error(jerr.Text());
  if (tree.IsMap() && tree.AsM().Has("error"))
    throw std::runtime_error("openpyxl cannot read " + path + ": " + tree.AsM().GetString("error"));
  return tree;
}

std::string HText(xlsx::HAlign h) {
  switch (h) {
    case xlsx::HAlign::Left: return "left";
    case xlsx::HAlign::Center: return "center";
    case xlsx::HAlign::Right: return "right";
    default: return "";
  }
}

std::string VText(xlsx::VAlign v) {
  switch (v) {
    case xlsx::VAlign::Top: return "top";
    case xlsx::VAlign::Center: return "center";
    default: return "";
  }
}

std::string Normal(std::string s) { return s == "bottom" || s == "general" ? std::string() : s; }

std::string BorderName(xlsx::BorderStyle s) {
  static const char* names[] = {"", "thin", "medium", "dashed", "dotted", "thick", "double", "hair",
                                "mediumDashed", "dashDot", "mediumDashDot", "dashDotDot", "mediumDashDotDot",
                                "slantDashDot"};
  size_t i = static_cast<size_t>(s);
  return i < std::size(names) ? names[i] : "?";
}

std::string PatternName(xlsx::FillPattern p) {
  static const char* names[] = {"", "solid", "mediumGray", "darkGray", "lightGray", "darkHorizontal",
                                "darkVertical", "darkDown", "darkUp", "darkGrid", "darkTrellis",
                                "lightHorizontal", "lightVertical", "lightDown", "lightUp", "lightGrid",
                                "lightTrellis", "gray125", "gray0625"};
  size_t i = static_cast<size_t>(p);
  return i < std::size(names) ? names[i] : "?";
}

SeenBorder Side(const xlsx::Border& b) {
  if (b.style == xlsx::BorderStyle::None) return SeenBorder{};
  return SeenBorder{BorderName(b.style), xlsx::ColorText(b.color)};
}

// What the project's reader sees of a cell's style, in the form openpyxl's reading is given.
SeenFill FillOf(const xlsx::Style& s) {
  if (s.fill.pattern == xlsx::FillPattern::None) return SeenFill{};
  return SeenFill{PatternName(s.fill.pattern), xlsx::ColorText(s.fill.fg)};
}

SeenBorders BordersOf(const xlsx::Style& s) { return {Side(s.left), Side(s.right), Side(s.top), Side(s.bottom)}; }

SeenFont FontOf(const xlsx::Style& s) {
  return SeenFont{s.font.name, s.font.size, xlsx::ColorText(s.font.color), s.font.bold};
}

double Number(const toolkit::Value& v) { return v.IsNumber() ? v.Float() : std::stod(v.Str()); }

}  // namespace

std::ostream& operator<<(std::ostream& os, const SeenFill& f) {
  return os << "fill{" << (f.pattern.empty() ? "none" : f.pattern) << " " << f.color << "}";
}
std::ostream& operator<<(std::ostream& os, const SeenBorder& b) {
  return os << "border{" << (b.style.empty() ? "none" : b.style) << " " << b.color << "}";
}
std::ostream& operator<<(std::ostream& os, const SeenFont& f) {
  return os << "font{" << f.name << " " << f.size << " " << f.color << (f.bold ? " bold" : "") << "}";
}

const std::string& OpenpyxlMissing() {
  static const std::string why = [] {
    std::string out;
    FILE* p = ::popen("/usr/bin/python3 -c 'import openpyxl' 2>&1", "r");
    if (!p) return std::string("cannot start /usr/bin/python3");
    char buf[512];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    if (::pclose(p) == 0) return std::string();
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    size_t last = out.rfind('\n');
    if (last != std::string::npos) out = out.substr(last + 1);
    return "skipped: the workbooks are read back with openpyxl, which /usr/bin/python3 cannot import (" + out +
           "); install python3-openpyxl (scripts/install-deps does)";
  }();
  return why;
}

std::vector<SeenSheet> ReadWorkbook(const std::string& path) {
  // openpyxl
  const toolkit::Value tree = ReadWithOpenpyxl(path);
  std::vector<SeenSheet> out;
  for (const auto& s : tree.AsM().Get("sheets").Items()) {
    toolkit::M m = s.AsM();
    SeenSheet seen;
    seen.name = m.GetString("name");
    for (const auto& e : m.Get("cells").AsM().Entries()) seen.cells[e.key] = e.value.Str();
    for (const auto& e : m.Get("bold").AsM().Entries()) seen.bold[e.key] = e.value.Bool();
    for (const auto& e : m.Get("align").AsM().Entries()) {
      const auto& a = e.value.Items();
      seen.align[e.key] = Normal(a[0].Str()) + "/" + Normal(a[1].Str());
      seen.wrap[e.key] = a[2].Bool();
    }
    for (const auto& e : m.Get("fills").AsM().Entries()) {
      const auto& f = e.value.Items();
      seen.fills[e.key] = SeenFill{f[0].Str(), f[1].Str()};
    }
    for (const auto& e : m.Get("borders").AsM().Entries()) {
      const auto& sides = e.value.Items();
      SeenBorders b;
      for (size_t i = 0; i < b.size() && i < sides.size(); ++i)
        b[i] = SeenBorder{sides[i].Items()[0].Str(), sides[i].Items()[1].Str()};
      seen.borders[e.key] = b;
    }
    for (const auto& e : m.Get("formats").AsM().Entries()) seen.numberFormats[e.key] = e.value.Str();
    for (const auto& e : m.Get("fonts").AsM().Entries()) {
      toolkit::M f = e.value.AsM();
      seen.fonts[e.key] = SeenFont{f.GetString("name"), Number(f.Get("size")), f.GetString("color"), f.Get("bold").Bool()};
    }
    for (const auto& r : m.Get("merges").Items()) seen.merges.insert(r.Str());
    for (const auto& e : m.Get("widths").AsM().Entries()) seen.widths[e.key] = Number(e.value);
    for (const auto& e : m.Get("heights").AsM().Entries()) seen.heights[std::stoi(e.key)] = Number(e.value);
    out.push_back(seen);
  }

  // The project's reader sees the same.
  auto [reader, rerr] = xlsx::Reader::Open(path);
  if (rerr) throw std::runtime_error(rerr.Text());
  EXPECT_EQ(reader.SheetCount(), static_cast<int>(out.size()));
  for (int i = 0; i < reader.SheetCount() && i < static_cast<int>(out.size()); ++i) {
    SeenSheet& seen = out[i];
    EXPECT_EQ(reader.SheetName(i), seen.name);
    auto [sheet, serr] = reader.Sheet(i);
    if (serr) throw std::runtime_error(serr.Text());
    std::set<std::string> merges;
    for (const auto& r : sheet.Merges())
      merges.insert(xlsx::CellName(r.first_row, r.first_col) + ":" + xlsx::CellName(r.last_row, r.last_col));
    EXPECT_EQ(merges, seen.merges) << seen.name;
    for (int r = 0; r < sheet.RowCount(); ++r) {
      xlsx::RowView row = sheet.Row(r);
      seen.rowSizes.push_back(row.Size());
      for (int c = 0; c < row.Size(); ++c) {
        xlsx::CellView cell = row.Cell(c);
        std::string name = xlsx::CellName(r, c);
        // openpyxl hides the cells a merge covers, other than its first, or gives them the first cell's
        // outer borders in place of their own styles: they are not compared.
        bool covered = false;
        for (const auto& m : sheet.Merges())
          if (r >= m.first_row && r <= m.last_row && c >= m.first_col && c <= m.last_col &&
              (r != m.first_row || c != m.first_col))
            covered = true;
        if (covered) continue;
        if (!seen.cells.count(name)) {
          EXPECT_TRUE(cell.Empty()) << seen.name << " " << name;
          continue;
        }
        EXPECT_EQ(std::string(cell.Raw()), seen.cells[name]) << seen.name << " " << name;
        EXPECT_EQ(cell.Format().font.bold, seen.bold[name]) << seen.name << " " << name;
        EXPECT_EQ(HText(cell.Format().horizontal) + "/" + VText(cell.Format().vertical), seen.align[name])
            << seen.name << " " << name;
        EXPECT_EQ(cell.Format().wrap, seen.wrap[name]) << seen.name << " " << name;
        EXPECT_EQ(FillOf(cell.Format()), seen.fills[name]) << seen.name << " " << name;
        EXPECT_EQ(BordersOf(cell.Format()), seen.borders[name]) << seen.name << " " << name;
        EXPECT_EQ(std::string(cell.NumberFormat()), seen.numberFormats[name]) << seen.name << " " << name;
        EXPECT_EQ(FontOf(cell.Format()), seen.fonts[name]) << seen.name << " " << name;
      }
    }
  }
  return out;
}

bool WriteWithoutSheets(const std::string& src, const std::string& out) {
  const std::string cmd = "/usr/bin/python3 -c \"import zipfile,sys,re\n"
                          "src=zipfile.ZipFile(sys.argv[1]); out=zipfile.ZipFile(sys.argv[2],'w')\n"
                          "for i in src.infolist():\n"
                          "  d=src.read(i.filename)\n"
                          "  if i.filename=='xl/workbook.xml': d=re.sub(rb'<sheets>.*</sheets>',b'<sheets/>',d,flags=re.S)\n"
                          "  out.writestr(i,d)\n"
                          "out.close()\" '" + src + "' '" + out + "'";
  return std::system(cmd.c_str()) == 0;
}

bool WriteHostileFile(const std::string& path, Hostile kind, int size) {
  const char* names[] = {"rows", "bomb", "sst", "zip"};
  const std::string cmd = "/usr/bin/python3 '" PXQ_HOSTILE_FILE_SCRIPT "' '" + path + "' " +
                          names[static_cast<int>(kind)] + " " + std::to_string(size);
  return std::system(cmd.c_str()) == 0;
}

}  // namespace workbook_check
