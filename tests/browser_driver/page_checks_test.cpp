// The page checks every browser suite runs (layoutFaults over outOfCard and brokenWords) on small pages
// that show each fault and its near miss, the pictures the debugging pipe takes while a page waits for
// them, and the reading of PDFs whose pages or texts a reader would miss.
#include "browser_driver/page_checks.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "browser_driver/browser_driver.h"

namespace {

namespace fs = std::filesystem;

fs::path TempFolder() {
  // mkdtemp writes the folder's name over the X's, so the template must be a writable array. A
  // failure gives an empty path, which the tests assert against before they write anything.
  char tmpl[] = "/tmp/pxq-page-checks-XXXXXX";
  const char* made = ::mkdtemp(tmpl);
  return made ? fs::path(made) : fs::path();
}

void Write(const fs::path& file, const std::string& text) {
  // Binary mode keeps each byte as given; the offsets that Pdf() computes would be wrong if line
  // ends were translated.
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
}

std::string Read(const fs::path& file) {
  // A file that cannot be opened reads as "", which the picture test catches by its check of the
  // size.
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// One page of the table: its body, and a piece of what layoutFaults says of it ("" for nothing).
struct LayoutCase {
  const char* name;
  const char* body;
  // Looked for as a piece of the findings, while "" demands that there are no findings at all.
  const char* found;
};

// The positions follow from the 8 px body margin that the test gives each page: a 900 px element
// spans 8-908, and a left margin of 1400 px puts a 200 px element at 1408-1608, past the 1440 px
// window. Pieces may stop early, as "(8-908" does, to leave out the vertical positions.
const LayoutCase kLayoutCases[] = {
    {"a card that holds its text", "<section class=panel id=c><p>Programme office</p></section>", ""},
    {"an element wider than its card", "<section class=panel id=c style='width:400px'><div id=wide style='width:900px;height:20px'></div></section>",
     "c: div#wide (8-908"},
    {"a card that scrolls holds what it scrolls to",
     "<section class=panel id=c style='width:400px;overflow:auto'><div style='width:900px;height:20px'></div></section>", ""},
    {"a word broken across lines", "<section class=panel id=c style='width:60px'><p id=p style='overflow-wrap:anywhere'>Programme office</p></section>",
     "words broken across lines: Programme (p#p)"},
    {"words wrapped between them", "<section class=panel id=c style='width:120px'><p>Programme office</p></section>", ""},
    {"a table cut by a box that does not scroll",
     "<div id=box style='width:300px;overflow:hidden'><table id=t style='width:800px'><tr><td>Key metric</td></tr></table></div>",
     "a table cut by a box that does not scroll: table#t (8-808) in div#box (8-308, overflow-x hidden)"},
    {"a table in a box that scrolls", "<div style='width:300px;overflow-x:auto'><table style='width:800px'><tr><td>Key metric</td></tr></table></div>", ""},
    {"an element past the window's right edge", "<div id=far style='margin-left:1400px;width:200px;height:10px'></div>",
     "past the window's right edge: div#far (1408-1608 of 0-1440)"},
};

TEST(PageChecks, EachLayoutFaultIsFoundWithItsElementAndSizesAndItsNearMissIsNot) {
  if (browser_driver::ChromiumPath().empty()) GTEST_SKIP() << "chromium is not installed";
  const fs::path dir = TempFolder();
  ASSERT_FALSE(dir.empty());
  // Each case in a frame of the window's width; the page writes what the checks found into its body.
  std::string frames, cases;
  int i = 0;
  for (const LayoutCase& c : kLayoutCases) {
    // A document of its own for each case keeps one case's wide element from being reported for
    // another, since layoutFaults searches the whole document.
    Write(dir / ("case" + std::to_string(i) + ".html"),
          std::string("<!DOCTYPE html><html><head><style>body{margin:8px;font:16px sans-serif}</style></head><body>") + c.body +
              "</body></html>");
    frames += "<iframe id=f" + std::to_string(i) + " src='case" + std::to_string(i) + ".html' style='width:1440px;height:200px;border:0;display:block'></iframe>";
    ++i;
  }
  // The checks run in window.onload, which fires only after the frames have loaded; an earlier
  // script could measure empty documents. The title turns to DONE last, so a script error in a
  // check leaves it at "driver".
  Write(dir / "checks.html",
        "<!DOCTYPE html><html><head><title>driver</title><style>body{margin:0}</style></head><body>" + frames + "<script>\n" +
            browser_driver::PageChecks() +
            "\nwindow.onload = function () { var n = " + std::to_string(i) + ";"
            " for (var k = 0; k < n; k++) { var f = document.getElementById('f' + k);"
            "  document.body.setAttribute('data-case' + k, layoutFaults(f.contentDocument, f.contentWindow)); }"
            " document.title = 'DONE'; };\n</script></body></html>");
  // The driver page reads its frames' documents, which Chromium refuses between file URLs unless
  // file access from files is allowed. Passing flags replaces the default argument, so --dump-dom
  // has to be named again.
  const std::string dom = browser_driver::RunChromium("file://" + (dir / "checks.html").string(),
                                                      "--allow-file-access-from-files --window-size=1440,900 --dump-dom");
  ASSERT_NE(dom.find("<title>DONE</title>"), std::string::npos) << dom.substr(0, 2000);
  // The second pass counts from 0 in the same table order, so that data-case<i> belongs to the
  // case written as case<i>.html.
  i = 0;
  for (const LayoutCase& c : kLayoutCases) {
    // The attribute's text as the page wrote it (the dump writes an apostrophe as it is).
    const std::string found = browser_driver::BodyAttribute(dom, "data-case" + std::to_string(i++));
    // A near miss must give exactly "", so that an unrelated finding on its page fails the test
    // too.
    if (std::string(c.found).empty())
      EXPECT_EQ(found, "") << c.name;
    else
      EXPECT_NE(found.find(c.found), std::string::npos) << c.name << ": " << found;
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
}

TEST(PageChecks, ThePipeTakesEachPictureWhileThePageWaitsAndKeepsThemInTheirFolder) {
  if (browser_driver::ChromiumPath().empty()) GTEST_SKIP() << "chromium is not installed";
  const fs::path dir = TempFolder();
  ASSERT_FALSE(dir.empty());
  // Each picture is asked for once the one before was taken; a name reaching above the folder is never
  // taken, and the page ends without waiting for it.
  Write(dir / "pictures.html",
        "<!DOCTYPE html><html><head><title>driver</title></head><body style='background:#2e7d32'><script>\n"
        "var names = ['one', 'sub/two'], taken = 0;\n"
        "window.pxqPictureTaken = function () { taken++; document.body.setAttribute('data-taken', String(taken)); next(); };\n"
        "function next() { if (taken < names.length) { window.pxqPicture(names[taken]); return; }\n"
        "  window.pxqPicture('../outside'); document.title = 'DONE'; }\n"
        "setTimeout(next, 50);\n</script></body></html>");
  // The test does not create this folder or its "sub" folder; both have to come from taking the
  // pictures.
  const fs::path pictures = dir / "pictures";
  const std::string dom = browser_driver::RunChromiumWithPictures("file://" + (dir / "pictures.html").string(), "", pictures.string(),
                                                                  1440, 900, 120);
  EXPECT_EQ(browser_driver::FailureOf(dom), "");
  // Two answers, one for each name in the page's list: the request for "../outside" must not have
  // been answered by the time the markup is taken.
  EXPECT_EQ(browser_driver::BodyAttribute(dom, "data-taken"), "2");
  for (const char* name : {"one.png", "sub/two.png"}) {
    const std::string png = Read(pictures / name);
    // A PNG starts with an 8-byte signature, then the header chunk's length and type, 4 bytes
    // each, so the width lies in bytes 16 to 19 and the height in 20 to 23. The size check keeps
    // the indexing below within the string.
    ASSERT_GT(png.size(), 24u) << name;
    EXPECT_EQ(png.substr(1, 3), "PNG") << name;
    // The width in the PNG's header: the window's 1,440 CSS pixels.
    const unsigned width = (static_cast<unsigned char>(png[16]) << 24) | (static_cast<unsigned char>(png[17]) << 16) |
                           (static_cast<unsigned char>(png[18]) << 8) | static_cast<unsigned char>(png[19]);
    // The bytes are big-endian: 1440 is stored as 0, 0, 5, 160, and 5 * 256 + 160 = 1440. Without
    // the casts to unsigned char, 160 could be read as a negative number.
    EXPECT_EQ(width, 1440u) << name;
  }
  // "../outside" taken relative to `pictures` would land here.
  EXPECT_FALSE(fs::exists(dir / "outside.png"));
  std::error_code ec;
  fs::remove_all(dir, ec);
}

// A PDF of pages of the size given (A4 standing by default), each with the text given (none: a blank
// page), its cross-reference table exact.
std::string Pdf(const std::vector<std::string>& pageTexts, const std::vector<std::string>& mediaBoxes = {}) {
  std::vector<std::string> objects;
  const size_t pages = pageTexts.size();
  std::string kids;
  // Object numbers are fixed by the order of the pushes below: 1 the catalog, 2 the page tree, 3
  // the font, then a page and its content in turn. Page p is object 4 + 2p and its content 5 + 2p,
  // so two pages are objects 4 and 6 with contents 5 and 7.
  for (size_t p = 0; p < pages; ++p) kids += std::to_string(4 + 2 * p) + " 0 R ";
  objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
  objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
  objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  for (size_t p = 0; p < pages; ++p) {
    // The text goes into a PDF string literal unescaped, so page texts must not hold backslashes
    // or unbalanced parentheses.
    const std::string stream = pageTexts[p].empty() ? "" : "BT /F1 24 Tf 72 500 Td (" + pageTexts[p] + ") Tj ET";
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + (p < mediaBoxes.size() ? mediaBoxes[p] : std::string("595.276 841.89")) +
                      "] /Resources << /Font << /F1 3 0 R >> >> /Contents " +
                      std::to_string(5 + 2 * p) + " 0 R >>");
    // The length counts the stream's own bytes, not the newline put before endstream; for a blank
    // page it is 0.
    objects.push_back("<< /Length " + std::to_string(stream.size()) + " >>\nstream\n" + stream + "\nendstream");
  }
  std::string out = "%PDF-1.4\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    // The offset is taken before the object is appended, so it points at the object's number. The
    // first one is 9, the length of the header line.
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const size_t xref = out.size();
  // The table has one entry more than there are objects, because entry 0 is the head of the list
  // of free objects.
  out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t o : offsets) {
    char line[32];
    // A cross-reference entry must be exactly 20 bytes, hence the ten-digit padding and the blank
    // before the newline.
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
    out += line;
  }
  out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return out;
}

TEST(PdfReading, AReaderMissesNothingOnlyWhenEveryPageIsA4RendersInkAndEveryKeyTextIsRead) {
  const fs::path dir = TempFolder();
  ASSERT_FALSE(dir.empty());
  struct Case {
    const char* name;
    std::vector<std::string> pages;
    std::vector<std::string> keys;
    std::vector<std::string> faults;  // pieces of what PdfFaults says; none: ""
    std::vector<std::string> boxes = {};  // each page's width and height in points; none: A4 standing
  };
  // The two "Net revenue" rows differ only in the comma of the figure: blanks between cells are
  // forgiven, a differently written number is not. A list of boxes names the size of each page in
  // turn.
  const std::vector<Case> cases = {
      {"two pages of text", {"Key metrics", "Digital share"}, {"Key metrics", "Digital share"}, {}},
      {"a blank page", {"Key metrics", ""}, {"Key metrics"}, {"page 2 renders blank"}},
      {"a key text missing", {"Key metrics"}, {"Key metrics", "New accounts"}, {"pdftotext does not read \"New accounts\""}},
      {"a row's cells laid out apart", {"Net revenue        2026-03      1300"}, {"Net revenue 2026-03 1300"}, {}},
      {"a row with another figure", {"Net revenue        2026-03      1,300"}, {"Net revenue 2026-03 1300"},
       {"pdftotext does not read \"Net revenue 2026-03 1300\""}},
      {"an A4 page lying beside a standing one", {"Key metrics", "Scorecard"}, {"Scorecard"}, {}, {"595.276 841.89", "841.89 595.276"}},
      {"a letter page after an A4 one", {"Key metrics", "Scorecard"}, {"Scorecard"}, {"not an A4 page: Page    2 size:"},
       {"595.276 841.89", "612 792"}},
      {"one long page", {"Key metrics"}, {"Key metrics"}, {"not an A4 page: Page    1 size:"}, {"1190.55 4000"}},
  };
  for (const Case& c : cases) {
    // Every case writes the same file and renders under the same prefix, so a one-page case that
    // follows a two-page one finds page 2 of the earlier reading in the folder. The count of
    // rendered pages holds only if ReadPdf clears it first.
    const fs::path pdf = dir / "file.pdf";
    Write(pdf, Pdf(c.pages, c.boxes));
    const browser_driver::PdfReading read = browser_driver::ReadPdf(pdf, (dir / "page").string());
    EXPECT_EQ(read.Pages, static_cast<int>(c.pages.size())) << c.name;
    EXPECT_EQ(read.Rendered.size(), c.pages.size()) << c.name << ": the pages of an earlier reading are not counted";
    // The expected number is the pages less the boxes that are A4 in neither direction: the letter
    // case gives 2 - 1 = 1, and a case without boxes expects all its pages.
    EXPECT_EQ(browser_driver::A4Pages(read), static_cast<int>(c.pages.size() - std::count_if(c.boxes.begin(), c.boxes.end(),
              [](const std::string& b) { return b != "595.276 841.89" && b != "841.89 595.276"; }))) << c.name;
    const std::string faults = browser_driver::PdfFaults(read, c.keys);
    if (c.faults.empty()) {
      EXPECT_EQ(faults, "") << c.name;
    }
    // Each expected piece is looked for by itself, so the order of the faults and the text that
    // PdfFaults appends do not matter.
    for (const std::string& f : c.faults) EXPECT_NE(faults.find(f), std::string::npos) << c.name << ": " << faults;
  }
  // No PDF at all: no page to read.
  Write(dir / "none.pdf", "not a PDF");
  // pdfinfo fails on this file, its output is dropped and Pages stays 0, so PdfFaults returns its
  // first message without looking at texts or images.
  EXPECT_NE(browser_driver::PdfFaults(browser_driver::ReadPdf(dir / "none.pdf", (dir / "none").string()), {}).find("no page"),
            std::string::npos);
  std::error_code ec;
  fs::remove_all(dir, ec);
}

}  // namespace
