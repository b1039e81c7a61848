// A views folder in a temporary directory, written by the test, and helpers that render from it.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "toolkit/m.h"
#include "toolkit/record.h"
#include "wefta/template.h"

namespace tfx {
struct Row {
  std::string Name;
  int Count = 0;
  double Score = 0;
  bool Active = false;
};
PXQ_RECORD(tfx, Row, (Name)(Count)(Score)(Active))

struct Base {
  std::string ID;
};
PXQ_RECORD(tfx, Base, (ID))

struct Page : Base {
  std::string Title;
  std::vector<Row> Rows;
  std::shared_ptr<Row> Best;
  toolkit::M Extra;
  toolkit::Value Any;
  std::string secret;
};
PXQ_RECORD_EMBED(tfx, Page, (Base), (Title)(Rows)(Best)(Extra)(Any)(secret))
}  // namespace tfx

class Views {
 public:
  Views() {
    std::string pattern = (std::filesystem::temp_directory_path() / "wefta_template_XXXXXX").string();
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    root_ = mkdtemp(buf.data());
  }
  ~Views() {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  Views(const Views&) = delete;
  Views& operator=(const Views&) = delete;

  // The folder, ending with a separator.
  std::string Path() const { return root_ + "/"; }

  void Write(const std::string& name, const std::string& text) const {
    std::filesystem::path p = std::filesystem::path(root_) / name;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f << text;
  }

  // Renders `text`, written as a new view file ("view1.html", "view2.html", ...), without layout.
  std::pair<std::string, toolkit::Error> Render(const std::string& text, const toolkit::Value& data = {},
                                                std::vector<std::string> includes = {}) {
    std::string name = "view" + std::to_string(++views_) + ".html";
    Write(name, text);
    wefta::TemplateRequest req;
    req.viewsPath = Path();
    req.viewFile = name;
    req.includeFiles = std::move(includes);
    req.baseUrl = "/app/";
    req.data = data;
    return RenderBoth(req, text.find("NoCacheUrl") == std::string::npos, true);
  }

  // Renders the last view Render wrote once more, from the form the first render parsed and kept.
  std::pair<std::string, toolkit::Error> RenderAgain(const toolkit::Value& data = {}) const {
    wefta::TemplateRequest req;
    req.viewsPath = Path();
    req.viewFile = "view" + std::to_string(views_) + ".html";
    req.baseUrl = "/app/";
    req.data = data;
    return RenderBoth(req, true, false);
  }

  // Renders `req` as one text and as pieces, in the order asked (the first render of a file makes the
  // memoized runs the second reads), and (when `same`) expects the same bytes and the same error of both.
  static std::pair<std::string, toolkit::Error> RenderBoth(const wefta::TemplateRequest& req, bool same,
                                                           bool piecesFirst) {
    std::shared_ptr<const wefta::RenderedPage> pieces;
    toolkit::Error piecesErr;
    if (piecesFirst) std::tie(pieces, piecesErr) = wefta::RenderTemplatePieces(req);
    auto [text, err] = wefta::RenderTemplate(req);
    if (!piecesFirst) std::tie(pieces, piecesErr) = wefta::RenderTemplatePieces(req);
    if (same) {
      EXPECT_EQ(pieces->Text(), text) << "rendered in pieces and into one text";
      EXPECT_EQ(pieces->size, text.size());
      EXPECT_EQ(piecesErr.Text(), err.Text());
    }
    return {text, err};
  }

 private:
  std::string root_;
  int views_ = 0;
};
