// A page's content as an A4 document, read back with poppler's tools: the text is text (pdftotext finds
// it), its sizes are readable (pdftotext's word boxes), sections begin on pages of their own, long tables
// flow onto the next page with their head, status cells keep their colours (pdftoppm), pictures keep
// their pixels; what is malformed or beyond the limits is refused before anything is drawn.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "pdf/document.h"
#include "pdf/report_pdf.h"
#include "toolkit/image.h"
#include "toolkit/json.h"
#include "toolkit/pictures.h"
#include "toolkit/random.h"

namespace pdf {
namespace {

namespace fs = std::filesystem;

// Most tests take the same path: JSON text goes through Parse to a Report, ReportToPdf turns that
// into bytes, Write puts them in the test's folder, and Text, Info, Render or Tool ask poppler
// what the file holds. Refusal stops after the reading step and returns the error's text instead.
class ReportPdfTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The random suffix gives each test a folder of its own, so tests running side by side don't
    // overwrite each other's report.pdf.
    dir_ = fs::temp_directory_path() / ("pxq-report-" + toolkit::RandomString(10));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The file name is fixed, so a second Write in one test replaces the first document. Whatever is
  // wanted from the first has to be read before that.
  std::string Write(const std::string& bytes) {
    const std::string path = (dir_ / "report.pdf").string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  // A failing command is recorded with its output but doesn't end the test, since EXPECT is not
  // fatal; the caller goes on with whatever was printed.
  static std::string Tool(const std::string& command) {
    int status = 0;
    std::string out = picturetest::Run(command, &status);
    EXPECT_EQ(status, 0) << command << "\n" << out;
    return out;
  }
  // The text of one page (0: all of them).
  std::string Text(const std::string& path, int page = 0) {
    // First and last page are set to the same number, so page 2 gives " -f 2 -l 2". Page 0 leaves
    // the range out and pdftotext reads the whole document.
    const std::string pages = page ? " -f " + std::to_string(page) + " -l " + std::to_string(page) : "";
    return Tool("pdftotext -layout" + pages + " '" + path + "' -");
  }
  // Returns the value of one pdfinfo line without its padding: for the key "Pages", a line "Pages:
  // 2" gives "2".
  static std::string Info(const std::string& path, const std::string& key) {
    std::istringstream lines(Tool("pdfinfo '" + path + "'"));
    // The colon belongs to the comparison, so a key matches only a whole label at the start of a
    // line; the search for the value then begins just after that colon.
    for (std::string line; std::getline(lines, line);)
      if (line.rfind(key + ":", 0) == 0) return line.substr(line.find_first_not_of(' ', key.size() + 1));
    // An absent key gives an empty text, which fails a comparison but makes std::stoi throw.
    return "";
  }
  // The page rendered at 72 dpi.
  toolkit::Image Render(const std::string& path, int page) {
    // The path has no extension because pdftoppm adds ".png" itself; with -singlefile it adds no
    // page number either, which is why the number is part of the name here.
    const std::string out = (dir_ / ("page" + std::to_string(page))).string();
    Tool("pdftoppm -r 72 -png -singlefile -f " + std::to_string(page) + " -l " + std::to_string(page) + " '" + path +
         "' '" + out + "'");
    auto [img, err] = toolkit::ReadImageFile(out + ".png");
    EXPECT_FALSE(err) << err.Text();
    return img;
  }
  // Counts the pixels whose red, green and blue each lie within 8 of the wanted colour. Pixels
  // holds four bytes per pixel, hence the step of 4; the fourth, alpha, is not compared.
  static size_t PixelsNear(const toolkit::Image& img, int r, int g, int b) {
    size_t n = 0;
    for (size_t i = 0; i + 3 < img.Pixels.size(); i += 4)
      n += std::abs(img.Pixels[i] - r) <= 8 && std::abs(img.Pixels[i + 1] - g) <= 8 && std::abs(img.Pixels[i + 2] - b) <= 8;
    return n;
  }

  // For documents that should be accepted: an error is recorded as a test failure, and the report
  // is returned either way.
  static Report Parse(const std::string& json, const ReportLimits& limits = {}) {
    auto [tree, jerr] = toolkit::ParseJson(json);
    EXPECT_FALSE(jerr) << jerr.Text();
    auto [report, err] = ReportFromValue(tree, limits);
    EXPECT_FALSE(err) << err.Text();
    return report;
  }
  // The JSON itself must parse, so the text returned comes from ReportFromValue. A document that
  // is accepted gives "no refusal", which then shows up in the failed comparison.
  static std::string Refusal(const std::string& json, const ReportLimits& limits = {}) {
    auto [tree, jerr] = toolkit::ParseJson(json);
    EXPECT_FALSE(jerr) << jerr.Text();
    auto [report, err] = ReportFromValue(tree, limits);
    return err ? err.Text() : "no refusal";
  }

  fs::path dir_;
};

// Builds an opaque picture of a single colour, w * h pixels of four bytes each, and returns it as
// the kind of data URL a block's "Picture" takes.
std::string PngDataUrl(int w, int h) {
  toolkit::Image img;
  img.Width = w;
  img.Height = h;
  for (int i = 0; i < w * h; ++i) img.Pixels.insert(img.Pixels.end(), {40, 90, 160, 255});
  auto [png, err] = toolkit::EncodePNG(img);
  EXPECT_FALSE(err);
  return "data:image/png;base64," + toolkit::Base64Encode(png);
}

// PICTURE is a placeholder to be replaced before parsing. The cells cover the awkward inputs:
// letters outside ASCII, a null cell, a colour in upper-case hex, and a backslash with an unclosed
// parenthesis, both of which have a meaning of their own in PDF strings. In this raw string the
// doubled backslash is JSON's escape for one.
const char* const kScorecard = R"({"Title": "Scorecard & Initiatives", "Subtitle": "As of 2026-12-19 10:00",
  "Sections": [
   {"Heading": "Summary", "Blocks": [
     {"Heading": "Tiles", "Head": [["Tile", "Value"]], "Rows": [["Red metrics", "3"], ["Green metrics", "12"]]},
     {"Heading": "Metric status", "Picture": "PICTURE", "Caption": "Key metrics by status"}]},
   {"Heading": "Scorecard 2026", "Blocks": [
     {"Head": [["Key metric", "Type", "Actual"]],
      "Rows": [["Deposits of small businesses", "Amount", {"Text": "Green", "Fill": "#2e7d32", "Ink": "#ffffff"}],
               ["Ærø – lending €", "Percentage", {"Text": "Red", "Fill": "#C62828", "Bold": true}],
               ["Net (USD m) \\ (a", "Amount", null]]}]}]})";

TEST_F(ReportPdfTest, AnA4DocumentOfTextTablesAndPictures) {
  std::string json = kScorecard;
  // The search is case-sensitive, so it passes over the key "Picture"; only the 7 letters are
  // replaced and the JSON quotes around them stay.
  json.replace(json.find("PICTURE"), 7, PngDataUrl(1125, 690));
  auto [bytes, err] = ReportToPdf(Parse(json));
  ASSERT_FALSE(err) << err.Text();
  const std::string path = Write(bytes);
  EXPECT_NE(Info(path, "Page size").find("595.276 x 841.89 pts (A4)"), std::string::npos) << Info(path, "Page size");
  // The second section begins on a page of its own.
  EXPECT_EQ(Info(path, "Pages"), "2");
  const std::string first = Text(path, 1), second = Text(path, 2);
  for (const char* t : {"Scorecard & Initiatives", "As of 2026-12-19 10:00", "Summary", "Red metrics", "Key metrics by status"})
    EXPECT_NE(first.find(t), std::string::npos) << t << "\n" << first;
  for (const char* t : {"Scorecard 2026", "Deposits of small businesses", "Ærø – lending €", "Percentage", "Green", "Red",
                        "Net (USD m) \\ (a"})
    EXPECT_NE(second.find(t), std::string::npos) << t << "\n" << second;
  // The second section's table must not have started at the foot of page 1.
  EXPECT_EQ(first.find("Deposits"), std::string::npos);
  // The running line joins the title and the page number with an en dash.
  EXPECT_NE(second.find("Scorecard & Initiatives \u2013 page 2"), std::string::npos) << second;
  // The picture keeps its pixels (placed at 300 per inch: 95.25 mm wide).
  const std::string images = Tool("pdfimages -list '" + path + "'");
  // pdfimages prints width and height in padded columns, so the spaces between the two numbers are
  // part of the expected text.
  EXPECT_NE(images.find("1125   690"), std::string::npos) << images;
  // Every word is at least 8 pt high (poppler's word box of Helvetica is 0.925 of the font's size).
  const std::string boxes = Tool("pdftotext -bbox '" + path + "' -");
  size_t words = 0;
  // Each search starts one character after the last hit, so every word tag is visited once and the
  // loop ends when none is left.
  for (size_t at = boxes.find("<word "); at != std::string::npos; at = boxes.find("<word ", at + 1), ++words) {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    ASSERT_EQ(std::sscanf(boxes.c_str() + at, "<word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\"", &x0, &y0, &x1, &y1), 4);
    // A word set in 8 pt has a box 7.4 pt high, and 7.4 / 0.925 is 8; the bound of 7.999 leaves
    // room for the rounding of the printed coordinates.
    EXPECT_GE((y1 - y0) / 0.925, 7.999) << boxes.substr(at, 120);
  }
  // Without this count the loop above would also pass on a document in which no word was found.
  EXPECT_GT(words, 20u);
  // The status cells in their colours: the page's green and red fill whole cells.
  const toolkit::Image page = Render(path, 2);
  // At 72 dpi a pixel is one point square, so more than 300 matching pixels mean a coloured area
  // of over 300 square points. The numbers are the fills #2e7d32 and #C62828 of the sample.
  EXPECT_GT(PixelsNear(page, 0x2e, 0x7d, 0x32), 300u);
  EXPECT_GT(PixelsNear(page, 0xc6, 0x28, 0x28), 300u);
}

TEST_F(ReportPdfTest, ALongTableFlowsOntoTheNextPageWithItsHead) {
  std::string rows;
  // The names are long enough to wrap, so the page breaks have to cope with rows of several lines.
  for (int i = 1; i <= 150; ++i)
    rows += std::string(i > 1 ? "," : "") + "[\"Metric number " + std::to_string(i) +
            " with a name long enough to wrap in its narrow column of the table\", \"" + std::to_string(i * 1000) + "\"]";
  const std::string json = R"({"Title": "Long", "Sections": [{"Heading": "All", "Blocks": [{"Head": [["Key metric name", "Value"]], "Rows": [)" +
                           rows + "]}]}]}";
  auto [bytes, err] = ReportToPdf(Parse(json));
  ASSERT_FALSE(err) << err.Text();
  const std::string path = Write(bytes);
  const int pages = std::stoi(Info(path, "Pages"));
  // With three pages or more there is at least one that neither begins nor ends the table.
  EXPECT_GE(pages, 3);
  // No row contains "Key metric name", so finding it on a page means the head was drawn there.
  for (int p = 1; p <= pages; ++p) EXPECT_NE(Text(path, p).find("Key metric name"), std::string::npos) << "page " << p;
  const std::string all = Text(path);
  // The first, a middle and the last row are looked up. The trailing space keeps "Metric number 1"
  // from being satisfied by "Metric number 10".
  for (int i : {1, 75, 150}) EXPECT_NE(all.find("Metric number " + std::to_string(i) + " "), std::string::npos) << i;
}

TEST_F(ReportPdfTest, AWordWiderThanItsColumnIsBrokenNotCut) {
  // Helvetica's W is 944 thousandths of the font size wide, so at 8 pt these 120 letters take
  // about 906 pt, more than the 595 pt of the whole page.
  const std::string word(120, 'W');
  const std::string json = R"({"Title": "Wide", "Sections": [{"Blocks": [{"Rows": [[")" + word + R"(", "x"]]}]}]})";
  auto [bytes, err] = ReportToPdf(Parse(json));
  ASSERT_FALSE(err) << err.Text();
  std::string text = Text(Write(bytes));
  // The letters are counted one by one because the broken word is spread over several lines and
  // can't be found as a whole.
  size_t ws = 0;
  for (char c : text) ws += c == 'W';
  EXPECT_EQ(ws, word.size() + 2) << text;  // the word, the title's W and the footer's
}

// A section holding a table of more than 8 columns lies on landscape A4 pages (its columns share 267 mm);
// the sections before and after it stay portrait, and the title page takes the first section's turn.
TEST_F(ReportPdfTest, ASectionWithAWideTableIsLaidOutOnLandscapePages) {
  std::string head, row;
  // Twelve columns are above the 8 that still fit portrait. The cells run from 111 to 12 * 111 =
  // 1332, so each can be told apart in the page's text.
  for (int c = 1; c <= 12; ++c) {
    head += std::string(c > 1 ? ", " : "") + "\"Column " + std::to_string(c) + "\"";
    row += std::string(c > 1 ? ", " : "") + "\"" + std::to_string(c * 111) + "\"";
  }
  // With false the wide section stands between two narrow ones, which shows the turn to landscape
  // and back; with true it comes first and decides the title page.
  auto document = [&](bool wideFirst) {
    const std::string narrow = R"({"Heading": "Narrow", "Blocks": [{"Head": [["Name", "Value"]], "Rows": [["Deposits", "12"]]}]})";
    const std::string wide = R"({"Heading": "Wide", "Blocks": [{"Head": [[)" + head + "]], \"Rows\": [[" + row + "]]}]}";
    return R"({"Title": "Turned", "Sections": [)" + (wideFirst ? wide + ", " + narrow : narrow + ", " + wide + ", " + narrow) + "]}";
  };
  auto sizes = [&](const std::string& path) {
    std::vector<std::string> out;
    // Given a page range, pdfinfo prints a size line for each page instead of one for the
    // document. The end of 9 is merely above the page counts expected here.
    std::istringstream lines(Tool("pdfinfo -f 1 -l 9 '" + path + "'"));
    for (std::string line; std::getline(lines, line);)
      if (line.rfind("Page ", 0) == 0 && line.find(" size:") != std::string::npos)
        out.push_back(line.substr(line.find("size:") + 5 + line.substr(line.find("size:") + 5).find_first_not_of(' ')));
    return out;
  };
  const std::string portrait = "595.276 x 841.89 pts (A4)", landscape = "841.89 x 595.276 pts (A4)";
  {
    auto [bytes, err] = ReportToPdf(Parse(document(false)));
    ASSERT_FALSE(err) << err.Text();
    const std::string path = Write(bytes);
    EXPECT_EQ(sizes(path), (std::vector<std::string>{portrait, landscape, portrait}));
    const std::string wide = Text(path, 2);
    // The first and last column's head and value must be there, so the table reaches its twelfth
    // column on this page.
    for (const char* t : {"Column 1", "Column 12", "111", "1332"}) EXPECT_NE(wide.find(t), std::string::npos) << t << "\n" << wide;
  }
  {
    auto [bytes, err] = ReportToPdf(Parse(document(true)));
    ASSERT_FALSE(err) << err.Text();
    // Two sections give two pages, so the title shares the first section's page and is landscape
    // with it.
    EXPECT_EQ(sizes(Write(bytes)), (std::vector<std::string>{landscape, portrait}));
  }
}

TEST_F(ReportPdfTest, RefusesWhatIsMalformedOrTooLarge) {
  // The limits are so low that a few bytes of JSON exceed each of them, while the title "T" stays
  // within the 10 bytes of text.
  ReportLimits small;
  small.MaxSections = 2;
  small.MaxCells = 3;
  small.MaxPictures = 1;
  small.MaxTextBytes = 10;
  small.MaxColumns = 2;
  const std::string png = PngDataUrl(4, 4);
  // Each case pairs a document with the exact refusal it must give; sections, blocks, rows and
  // cells are numbered from 1 in the messages. The inputs are chosen to hit one limit at a time:
  // two rows of two make 4 cells, above 3 but within 2 columns, while one row of three stays at 3
  // cells and breaks only the column limit.
  struct Case {
    std::string json, refusal;
  } cases[] = {
      {R"([])", "the document is no object"},
      {R"({"Sections": []})", "the document has no title"},
      {R"({"Title": 5})", "the document's title is no text"},
      {R"({"Title": "A title that is long"})", "the document's title is longer than 10 bytes"},
      {R"({"Title": "T", "Sections": {}})", "the document's sections are no list"},
      {R"({"Title": "T", "Sections": [{}, {}, {}]})", "the document has more than 2 sections"},
      {R"({"Title": "T", "Sections": [{"Blocks": [{"Rows": [["a", "b"], ["c", "d"]]}]}]})",
       "the document has more than 3 table cells"},
      {R"({"Title": "T", "Sections": [{"Blocks": [{"Rows": [["a", "b", "c"]]}]}]})",
       "the document's section 1 block 1 row 1 has more than 2 cells"},
      {R"({"Title": "T", "Sections": [{"Blocks": [{"Rows": [[{"Text": "a", "Fill": "red"}]]}]}]})",
       "the document's section 1 block 1 row 1 cell 1's fill is no colour \"#rrggbb\""},
      {R"({"Title": "T", "Sections": [{"Blocks": [{"Rows": [[{"Text": "a", "Ink": "#12345g"}]]}]}]})",
       "the document's section 1 block 1 row 1 cell 1's ink is no colour \"#rrggbb\""},
      {R"({"Title": "T", "Sections": [{"Blocks": [{"Rows": [[{"Text": "a", "Bold": "yes"}]]}]}]})",
       "the document's section 1 block 1 row 1 cell 1's bold is no true or false"},
      {R"({"Title": "T", "Sections": [{"Blocks": [{"Rows": [[7]]}]}]})",
       "the document's section 1 block 1 row 1 cell 1 is no text and no cell"},
      {R"({"Title": "T", "Sections": [{"Blocks": [{"Rows": ["a"]}]}]})",
       "the document's section 1 block 1 row 1 is no list of cells"},
      {R"({"Title": "T", "Sections": [{"Blocks": [{"Picture": "P"}, {"Picture": "P"}]}]})",
       "the document has more than 1 pictures"},
      {R"({"Title": "T", "Sections": [{"Blocks": [{"Picture": "data:image/gif;base64,R0lGODlhAQABAAAAACw="}]}]})",
       "the document's section 1 block 1's picture is no PNG"},
      {R"({"Title": "T", "Sections": [{"Blocks": [{"Picture": "P", "Rows": [["a"]]}]}]})",
       "the document's section 1 block 1 is a table and a picture at once"},
  };
  // Each case is copied because the next step rewrites its JSON.
  for (Case c : cases) {
    // The quotes are part of the search, so the key "Picture" is not hit. The loop ends because
    // the data URL put in contains no quoted P itself.
    for (size_t at; (at = c.json.find("\"P\"")) != std::string::npos;) c.json.replace(at, 3, "\"" + png + "\"");
    EXPECT_EQ(Refusal(c.json, small), c.refusal) << c.json;
  }
  // A picture beyond its own limits is refused by the decoder before anything is drawn.
  ReportLimits tiny;
  tiny.Pictures.MaxPixels = 10;
  // Parse uses the default limits and accepts the document; the tiny ones reach only ReportToPdf,
  // where 4 x 4 = 16 pixels exceed the 10 allowed.
  auto [bytes, err] = ReportToPdf(Parse(R"({"Title": "T", "Sections": [{"Blocks": [{"Picture": ")" + png + R"("}]}]})"), tiny);
  EXPECT_TRUE(err);
}

// The text layer of a document: what it needs first, what it refuses, and texts measured in the font.
TEST_F(ReportPdfTest, TheTextLayerRefusesWhatItCannotDo) {
  // The steps follow the order the layer demands: a page, then a font, then text. Each refusal is
  // checked while its requirement is still unmet.
  auto [doc, err] = Document::Create("P", "a4");
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(doc->PlaceText("a", 10, 10).Text(), "pdf: a text is placed on a page; add one first");
  EXPECT_EQ(doc->FillRect(1, 1, 1, 1, 0, 0, 0).Text(), "pdf: a rectangle is drawn on a page; add one first");
  // Measuring without a font is no error; the width is simply 0.
  EXPECT_EQ(doc->TextWidthMm("a"), 0);
  ASSERT_FALSE(doc->AddPage());
  EXPECT_EQ(doc->PlaceText("a", 10, 10).Text(), "pdf: a text needs a font; set one first");
  ASSERT_FALSE(doc->SetFont("Helvetica", "", 10));
  EXPECT_FALSE(doc->PlaceText("a", 10, 10));
  EXPECT_EQ(doc->PlaceText("a", std::nan(""), 10).Text(), "pdf: a text's position must be finite");
  // 256 is the first value above the range; the -1 given to FillRect below is the first one under
  // it.
  EXPECT_EQ(doc->SetTextColour(0, 256, 0).Text(), "pdf: a colour's parts are 0 to 255");
  EXPECT_EQ(doc->FillRect(1, 1, -1, 1, 0, 0, 0).Text(), "pdf: a rectangle's position and size must be finite, its size not negative");
  EXPECT_EQ(doc->FillRect(1, 1, 1, 1, -1, 0, 0).Text(), "pdf: a colour's parts are 0 to 255");
  // The last argument is the line's width: 0 is refused here, and 0.2 is accepted with the same
  // rectangle.
  EXPECT_EQ(doc->StrokeRect(1, 1, 1, 1, 0, 0, 0, 0).Text(), "pdf: a rectangle's line must be finite and above 0");
  EXPECT_FALSE(doc->StrokeRect(1, 1, 1, 1, 0, 0, 0, 0.2));
  // Helvetica's W is wider than its i; 10 pt of "M" (833 thousandths) are 2.94 mm.
  EXPECT_GT(doc->TextWidthMm("WWW"), doc->TextWidthMm("iii"));
  EXPECT_NEAR(doc->TextWidthMm("M"), 8.33 / kPointsPerMm, 0.01);
  // The font stays chosen on the next page.
  ASSERT_FALSE(doc->AddPage());
  EXPECT_FALSE(doc->PlaceText("b", 10, 10));
  EXPECT_EQ(doc->PageCount(), 2);
}

}  // namespace
}  // namespace pdf
