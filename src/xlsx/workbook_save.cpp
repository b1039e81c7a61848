// Workbook::Save: the grid model written through libxlsxwriter, row by row (its constant-memory mode),
// into a temporary file that is renamed over the target once complete.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <vector>

#include <xlsxwriter.h>

#include "xlsx/workbook.h"

namespace xlsx {

namespace {

// The process's file-creation mask, read without changing it (setting it, even briefly, would race
// with files other threads create meanwhile). 022 when it cannot be read.
mode_t ProcessUmask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Umask:", 0) == 0) {
      try {
        return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8)) & 0777;
      } catch (...) {
        break;
      }
    }
  }
  return 022;
}

lxw_color_t LxwColor(Color c) {
  if (!c.set) return LXW_COLOR_UNSET;
  return c.rgb == 0 ? static_cast<lxw_color_t>(LXW_COLOR_BLACK) : static_cast<lxw_color_t>(c.rgb);
}

toolkit::Error LxwError(const std::string& what, lxw_error e) {
  return toolkit::Error("xlsx: " + what + ": " + lxw_strerror(e));
}

std::string Folder(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// Writes one model sheet into one libxlsxwriter worksheet.
struct SheetWriter {
  static toolkit::Error Write(const Sheet& s, lxw_worksheet* ws, const std::vector<lxw_format*>& fmts) {
    const std::string where = "sheet \"" + s.name_ + "\"";
    // Column widths: the last request for a column wins; equal neighbours share one entry.
    std::map<int, double> widths;
    for (const auto& [col, w] : s.widths_) widths[col] = w;
    for (auto it = widths.begin(); it != widths.end();) {
      int first = it->first, last = it->first;
      double w = it->second;
      auto next = std::next(it);
      while (next != widths.end() && next->first == last + 1 && next->second == w) {
        last = next->first;
        ++next;
      }
      if (lxw_error e = worksheet_set_column(ws, static_cast<lxw_col_t>(first), static_cast<lxw_col_t>(last), w, nullptr)) {
        return LxwError(where + ": column width", e);
      }
      it = next;
    }
    if (s.freeze_row_ > 0 || s.freeze_col_ > 0) {
      worksheet_freeze_panes(ws, static_cast<lxw_row_t>(s.freeze_row_), static_cast<lxw_col_t>(s.freeze_col_));
    }
    if (s.hide_grid_) worksheet_gridlines(ws, LXW_HIDE_ALL_GRIDLINES);

    for (const auto& v : s.validations_) {
      lxw_data_validation dv;
      std::memset(&dv, 0, sizeof dv);
      std::vector<char*> list;
      std::string formula;
      if (v.source.empty()) {
        dv.validate = LXW_VALIDATION_TYPE_LIST;
        for (const auto& item : v.items) list.push_back(const_cast<char*>(item.c_str()));
        list.push_back(nullptr);
        dv.value_list = list.data();
      } else {
        dv.validate = LXW_VALIDATION_TYPE_LIST_FORMULA;
        formula = v.source;
        dv.value_formula = formula.data();
      }
      const Range& r = v.range;
      if (lxw_error e = worksheet_data_validation_range(ws, static_cast<lxw_row_t>(r.first_row), static_cast<lxw_col_t>(r.first_col),
                                                        static_cast<lxw_row_t>(r.last_row), static_cast<lxw_col_t>(r.last_col), &dv)) {
        return LxwError(where + ": validation " + RangeName(r), e);
      }
    }
    for (const auto& c : s.comments_) {
      lxw_comment_options opt;
      std::memset(&opt, 0, sizeof opt);
      std::string author = c.author;
      if (!author.empty()) opt.author = author.data();
      if (lxw_error e = worksheet_write_comment_opt(ws, static_cast<lxw_row_t>(c.row), static_cast<lxw_col_t>(c.col),
                                                    c.text.c_str(), &opt)) {
        return LxwError(where + ": comment at " + CellName(c.row, c.col), e);
      }
    }
    for (const auto& im : s.images_) {
      if (lxw_error e = worksheet_insert_image_buffer(ws, static_cast<lxw_row_t>(im.row), static_cast<lxw_col_t>(im.col),
                                                      reinterpret_cast<const unsigned char*>(im.bytes.data()), im.bytes.size())) {
        return LxwError(where + ": image at " + CellName(im.row, im.col), e);
      }
    }
    // Merges are recorded directly: the row-by-row mode cannot pad merged areas itself, and the
    // cells of the area are written from the model like every other cell.
    for (const Range& m : s.merges_) {
      auto* mr = static_cast<lxw_merged_range*>(std::calloc(1, sizeof(lxw_merged_range)));
      if (!mr) return toolkit::Error("xlsx: out of memory");
      mr->first_row = static_cast<lxw_row_t>(m.first_row);
      mr->last_row = static_cast<lxw_row_t>(m.last_row);
      mr->first_col = static_cast<lxw_col_t>(m.first_col);
      mr->last_col = static_cast<lxw_col_t>(m.last_col);
      STAILQ_INSERT_TAIL(ws->merged_ranges, mr, list_pointers);
      ws->merged_range_count++;
    }

    for (size_t r = 0; r < s.rows_.size(); ++r) {
      const auto& row = s.rows_[r];
      auto rr = static_cast<lxw_row_t>(r);
      if (row.height > 0) {
        if (lxw_error e = worksheet_set_row(ws, rr, row.height, nullptr)) return LxwError(where + ": row height", e);
      }
      for (size_t c = 0; c < row.cells.size(); ++c) {
        const auto& cell = row.cells[c];
        auto cc = static_cast<lxw_col_t>(c);
        lxw_format* f = cell.style == kDefaultStyle ? nullptr : fmts[cell.style];
        lxw_error e = LXW_NO_ERROR;
        switch (cell.kind) {
          case Sheet::Kind::None:
            if (cell.style != kDefaultStyle) e = worksheet_write_blank(ws, rr, cc, f);
            break;
          case Sheet::Kind::Blank:
            e = worksheet_write_blank(ws, rr, cc, fmts[cell.style]);
            break;
          case Sheet::Kind::Text:
            e = worksheet_write_string(ws, rr, cc, s.texts_.data() + cell.text, f);
            break;
          case Sheet::Kind::Number:
            e = worksheet_write_number(ws, rr, cc, cell.number, f);
            break;
          case Sheet::Kind::Bool:
            e = worksheet_write_boolean(ws, rr, cc, cell.number != 0, f);
            break;
          case Sheet::Kind::Formula:
            e = worksheet_write_formula_num(ws, rr, cc, s.formulas_[cell.formula].c_str(), f, cell.number);
            break;
        }
        if (e) return LxwError(where + ": cell " + CellName(static_cast<int>(r), static_cast<int>(c)), e);
      }
    }
    return toolkit::Error();
  }
};

namespace {

lxw_format* MakeFormat(lxw_workbook* wb, const Style& s, const std::string& default_font, double default_size) {
  lxw_format* f = workbook_add_format(wb);
  if (!f) return nullptr;
  std::string name = s.font.name.empty() ? default_font : s.font.name;
  double size = s.font.size > 0 ? s.font.size : default_size;
  bool standard = default_font == "Calibri" && default_size == 11;
  if (!(standard && name == "Calibri" && size == 11)) {
    format_set_font_name(f, name.c_str());
    format_set_font_size(f, size);
  }
  if (s.font.bold) format_set_bold(f);
  if (s.font.italic) format_set_italic(f);
  if (s.font.underline) format_set_underline(f, LXW_UNDERLINE_SINGLE);
  if (s.font.strike) format_set_font_strikeout(f);
  if (s.font.color.set) format_set_font_color(f, LxwColor(s.font.color));
  if (!s.number_format.empty()) format_set_num_format(f, s.number_format.c_str());
  if (s.horizontal != HAlign::General) format_set_align(f, static_cast<uint8_t>(s.horizontal));
  switch (s.vertical) {
    case VAlign::Bottom: break;
    case VAlign::Top: format_set_align(f, LXW_ALIGN_VERTICAL_TOP); break;
    case VAlign::Center: format_set_align(f, LXW_ALIGN_VERTICAL_CENTER); break;
    case VAlign::Justify: format_set_align(f, LXW_ALIGN_VERTICAL_JUSTIFY); break;
    case VAlign::Distributed: format_set_align(f, LXW_ALIGN_VERTICAL_DISTRIBUTED); break;
  }
  if (s.wrap) format_set_text_wrap(f);
  // libxlsxwriter swaps the two colours of a solid fill; give them so that the file holds ours.
  if (s.fill.pattern != FillPattern::None) {
    format_set_pattern(f, static_cast<uint8_t>(s.fill.pattern));
    if (s.fill.pattern == FillPattern::Solid && s.fill.fg.set && s.fill.bg.set) {
      format_set_bg_color(f, LxwColor(s.fill.fg));
      format_set_fg_color(f, LxwColor(s.fill.bg));
    } else {
      if (s.fill.fg.set) format_set_fg_color(f, LxwColor(s.fill.fg));
      if (s.fill.bg.set) format_set_bg_color(f, LxwColor(s.fill.bg));
    }
  }
  if (s.left.style != BorderStyle::None) format_set_left(f, static_cast<uint8_t>(s.left.style));
  if (s.right.style != BorderStyle::None) format_set_right(f, static_cast<uint8_t>(s.right.style));
  if (s.top.style != BorderStyle::None) format_set_top(f, static_cast<uint8_t>(s.top.style));
  if (s.bottom.style != BorderStyle::None) format_set_bottom(f, static_cast<uint8_t>(s.bottom.style));
  if (s.left.color.set) format_set_left_color(f, LxwColor(s.left.color));
  if (s.right.color.set) format_set_right_color(f, LxwColor(s.right.color));
  if (s.top.color.set) format_set_top_color(f, LxwColor(s.top.color));
  if (s.bottom.color.set) format_set_bottom_color(f, LxwColor(s.bottom.color));
  return f;
}

// Writes every sheet into a new file at `tmp`.
toolkit::Error WriteFile(const std::vector<const Sheet*>& sheets, const std::vector<Style>& styles,
                         const std::string& default_font, double default_size, const std::string& tmp,
                         const std::string& folder) {
  lxw_workbook_options opt;
  std::memset(&opt, 0, sizeof opt);
  opt.constant_memory = LXW_TRUE;
  std::string tmpdir = folder;
  opt.tmpdir = tmpdir.data();
  lxw_workbook* wb = workbook_new_opt(tmp.c_str(), &opt);
  if (!wb) return toolkit::Error("xlsx: cannot create a workbook at \"" + tmp + "\"");
  if (!(default_font == "Calibri" && default_size == 11)) {
    lxw_format* def = STAILQ_FIRST(wb->formats);
    format_set_font_name(def, default_font.c_str());
    format_set_font_size(def, default_size);
    format_set_font_scheme(def, "");
  }
  std::vector<lxw_format*> fmts(styles.size(), nullptr);
  for (size_t i = 0; i < styles.size(); ++i) {
    fmts[i] = MakeFormat(wb, styles[i], default_font, default_size);
    if (!fmts[i]) {
      lxw_workbook_free(wb);
      return toolkit::Error("xlsx: out of memory");
    }
  }
  toolkit::Error err;
  // The library streams each sheet's rows through a temporary file of its own, by stdio's default
  // 4 KiB writes; a larger buffer (given before the first write, freed after the file is closed)
  // makes the same file with a few hundred system calls where it took tens of thousands.
  constexpr size_t kRowFileBuffer = 256 * 1024;
  std::vector<std::unique_ptr<char[]>> row_buffers;
  for (const Sheet* s : sheets) {
    lxw_worksheet* ws = workbook_add_worksheet(wb, s->Name().c_str());
    if (!ws) {
      err = toolkit::Error("xlsx: cannot add sheet \"" + s->Name() + "\"");
      break;
    }
    if (ws->optimize_tmpfile) {
      row_buffers.push_back(std::make_unique<char[]>(kRowFileBuffer));
      std::setvbuf(ws->optimize_tmpfile, row_buffers.back().get(), _IOFBF, kRowFileBuffer);
    }
    err = SheetWriter::Write(*s, ws, fmts);
    if (err) break;
  }
  if (err) {
    lxw_workbook_free(wb);
    return err;
  }
  lxw_error closed = workbook_close(wb);
  if (closed) return LxwError("cannot write \"" + tmp + "\"", closed);
  return toolkit::Error();
}

}  // namespace

toolkit::Error Workbook::Save(const std::string& path) const {
  if (sheets_.empty()) return toolkit::Error("xlsx: cannot save \"" + path + "\": the workbook has no sheet");
  if (style_error_) return toolkit::Error("xlsx: cannot save \"" + path + "\": " + style_error_.Text());
  for (const auto& s : sheets_) {
    if (s->first_error_) return toolkit::Error("xlsx: cannot save \"" + path + "\": " + s->first_error_.Text());
  }
  const std::string folder = Folder(path);
  const std::string base = BaseName(path);
  if (base.empty()) return toolkit::Error("xlsx: cannot save \"" + path + "\": no file name");
  struct stat st;
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    return toolkit::Error("xlsx: cannot save \"" + path + "\": folder \"" + folder + "\" does not exist");
  }
  std::string tmp = folder + "/." + base + ".XXXXXX";
  int fd = ::mkstemp(tmp.data());
  if (fd < 0) return toolkit::Error("xlsx: cannot save \"" + path + "\": " + std::strerror(errno));
  ::close(fd);

  std::vector<const Sheet*> sheets;
  for (const auto& s : sheets_) sheets.push_back(s.get());
  toolkit::Error err = WriteFile(sheets, styles_, default_font_, default_size_, tmp, folder);
  if (!err) {
    int f = ::open(tmp.c_str(), O_RDONLY);
    if (f < 0 || ::fsync(f) != 0) err = toolkit::Error("xlsx: cannot save \"" + path + "\": " + std::strerror(errno));
    if (f >= 0) ::close(f);
  }
  if (!err) {
    // The permissions a newly created file would get (mkstemp makes it private).
    ::chmod(tmp.c_str(), 0666 & ~ProcessUmask());
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
      err = toolkit::Error("xlsx: cannot save \"" + path + "\": " + std::strerror(errno));
    }
  }
  if (err) ::unlink(tmp.c_str());
  return err;
}

}  // namespace xlsx
