/*
 * Prepares the inputs of an import run and gathers what the run leaves behind. Sheets described in
 * memory go out as JSON to a short Python script that writes the workbook, while reference records
 * and people go into the application and access-control stores. Run then passes the workbook's
 * path to the controller and returns its log cut into lines. SetUp has to come before Folder and
 * Run, because it creates the controller and the temporary folder. TearDown removes just that
 * folder, so a test clears the collections it depends on itself.
 */
#include "duvev_import/import_support.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "dalven/query.h"
#include "dalven/cursor.h"
#include "toolkit/object_id.h"

namespace duvev_import_test {

using toolkit::M;
using toolkit::Value;

namespace {

std::string JsonText(const std::string& s) {
  std::string out = "\"";
  // Unsigned on purpose: as a signed char, a byte such as 0xC3 would be negative and be taken for
  // a control character below 0x20.
  for (unsigned char ch : s) {
    if (ch == '"' || ch == '\\') {
      out += '\\';
      out += static_cast<char>(ch);
    } else if (ch < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", ch);
      out += buf;
    } else {
      out += static_cast<char>(ch);
    }
  }
  return out + "\"";
}

// An empty text leaves its cell unwritten, so the import meets a missing cell and not an empty
// string. The default sheet is removed first, which leaves the listed sheets alone in the
// workbook, in their given order.
const char* kWriterScript = R"PY(
import json, sys, datetime
from openpyxl import Workbook
content = json.load(open(sys.argv[1], encoding="utf-8"))
wb = Workbook()
wb.remove(wb.active)
for sheet in content:
    ws = wb.create_sheet(sheet["name"])
    for r, row in enumerate(sheet["rows"], start=1):
        for c, text in enumerate(row, start=1):
            if text == "":
                continue
            cell = ws.cell(row=r, column=c)
            if text.startswith("@date:"):
                cell.value = datetime.datetime.strptime(text[6:], "%Y-%m-%d")
                cell.number_format = "mm-dd-yy"
            elif text.startswith("@num:"):
                cell.value = float(text[5:])
            else:
                cell.value = text
wb.save(sys.argv[2])
)PY";

}  // namespace

// The ASSERT macros need a void function and leave only this one, so after a failure the caller
// still goes on with the path. The two helper files then stay until the folder is removed.
void WriteWorkbook(const std::string& path, const std::vector<SheetContent>& sheets) {
  std::string json = "[";
  for (size_t s = 0; s < sheets.size(); ++s) {
    json += (s ? "," : "") + std::string("{\"name\":") + JsonText(sheets[s].name) + ",\"rows\":[";
    for (size_t r = 0; r < sheets[s].rows.size(); ++r) {
      json += r ? ",[" : "[";
      for (size_t c = 0; c < sheets[s].rows[r].size(); ++c) json += (c ? "," : "") + JsonText(sheets[s].rows[r][c]);
      json += "]";
    }
    json += "]}";
  }
  json += "]";
  const std::string contentPath = path + ".json", scriptPath = path + ".py";
  // Both streams are temporaries, closed and flushed at the end of their statement, so the files
  // are complete before Python opens them.
  std::ofstream(contentPath) << json;
  std::ofstream(scriptPath) << kWriterScript;
  // Standard error joins the pipe so that a Python traceback shows up in the assertion message
  // below.
  const std::string cmd = "/usr/bin/python3 '" + scriptPath + "' '" + contentPath + "' '" + path + "' 2>&1";
  FILE* p = ::popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  char buf[512];
  while (size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  // The output was read to its end first; a script blocked on a full pipe would otherwise keep
  // pclose waiting.
  int rc = ::pclose(p);
  ASSERT_EQ(rc, 0) << out;
  std::remove(contentPath.c_str());
  std::remove(scriptPath.c_str());
}

// Each option pair is Text first, then Value: {"High", "H"} is shown as High and stored as H.
duvev::ConfigGeneralModel SummaryField(const std::string& code, const std::string& name,
                                       const std::vector<std::pair<std::string, std::string>>& options) {
  duvev::ConfigGeneralModel f;
  f.ID = code;
  f.Name = name;
  f.Enable = true;
  for (const auto& [text, value] : options) {
    duvev::ConfigListExtended o;
    o.Text = text;
    o.Value = value;
    f.List.push_back(o);
  }
  return f;
}

void ImportTest::SetUpTestSuite() { ServerTest::SetUpTestSuite(); }

void ImportTest::SetUp() {
  controller_ = std::make_shared<duvev::controllers::InitiativeController>(base_);
  // A writable array, since mkdtemp replaces the X characters in place.
  char tmpl[] = "/tmp/duvev-import-XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  folder_ = tmpl;
}

void ImportTest::TearDown() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the teardown.
  if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
}

std::string ImportTest::Folder() { return folder_; }

void ImportTest::StoreApplication(const std::string& appID, const std::vector<duvev::ConfigGeneralModel>& fields,
                                  const std::vector<std::string>& tags) {
  duvev::ApplicationModel app;
  ASSERT_TRUE(toolkit::ObjectId::FromHex(appID, &app.ID));
  app.Name = "App " + appID;
  for (const auto& f : fields) app.ConfigSummaryFields.push_back(f);
  for (size_t t = 0; t < tags.size(); ++t) {
    duvev::InitiativeTagModel tag;
    tag.ID = "Tag" + std::to_string(t + 1);
    tag.Name = tags[t];
    // Tags alternate between enabled and disabled, starting enabled: Tag1 on, Tag2 off, Tag3 on.
    tag.Enable = t % 2 == 0;
    app.InitiativeTags.push_back(tag);
  }
  ASSERT_FALSE(base_->Ctx->Save(app));
}

// A failed insert throws, which ends the test instead of letting it go on without its data. The
// query is closed before that.
void ImportTest::InsertApp(const std::string& table, const M& doc) {
  auto q = app_->NewQuery()->From(table)->Insert();
  auto err = q->Exec(M{{"data", Value(doc)}});
  q->Close();
  if (err) throw std::runtime_error(err.Text());
}

void ImportTest::ClearApp(const std::string& table) {
  auto q = app_->NewQuery()->From(table)->Delete();
  q->Exec(M());
  q->Close();
}

// A failed query gives an empty list, the same as an empty collection.
std::vector<M> ImportTest::ReadApp(const std::string& table) {
  std::vector<M> rows;
  auto q = app_->NewQuery()->From(table);
  auto [cur, err] = q->Cursor();
  if (!err && cur) cur->Fetch(&rows, 0, true);
  q->Close();
  return rows;
}

// The key is derived from the login ID (jd1 gives p-jd1), so a person stored again by the next
// test's SetUp has the same key.
void ImportTest::AddPerson(const std::string& loginID, const std::string& first, const std::string& last,
                           const std::string& full) {
  auto q = acl_->NewQuery()->From("acl_users")->Save();
  auto err = q->Exec(M{{"data", Value(M{{"_id", "p-" + loginID}, {"id", "p-" + loginID}, {"loginid", loginID},
                                         {"firstname", first}, {"lastname", last}, {"fullname", full},
                                         {"enable", true}})}});
  q->Close();
  if (err) throw std::runtime_error(err.Text());
}

std::vector<std::string> ImportTest::Run(const std::string& path, const std::string& appID,
                                         duvev::controllers::ImportRun* keep) {
  duvev::controllers::ImportRun local;
  duvev::controllers::ImportRun& run = keep ? *keep : local;
  std::vector<std::string> texts;
  run.AppID = appID;
  run.WorkbookPath = path;
  run.InitiativeTable = "tb_" + appID + "_Initiative";
  run.Log = [&texts](const std::string& t) { texts.push_back(t); };
  controller_->RunImport(run);
  // The callback refers to the local texts, which end with this function; a run kept by the caller
  // must not hold on to it.
  run.Log = nullptr;
  return LinesOf(texts);
}

// A text ending in a newline gives a last empty line: "a\n" becomes "a" and "". An empty text
// gives one empty line.
std::vector<std::string> LinesOf(const std::vector<std::string>& texts) {
  std::vector<std::string> lines;
  for (const auto& t : texts) {
    size_t start = 0;
    for (;;) {
      size_t at = t.find('\n', start);
      lines.push_back(t.substr(start, at == std::string::npos ? std::string::npos : at - start));
      if (at == std::string::npos) break;
      start = at + 1;
    }
  }
  return lines;
}

std::vector<std::string> From(const std::vector<std::string>& lines, const std::string& first) {
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i].rfind(first, 0) == 0) return std::vector<std::string>(lines.begin() + i, lines.end());
  return {};
}

bool HasLine(const std::vector<std::string>& lines, const std::string& line) {
  for (const auto& l : lines)
    if (l == line) return true;
  return false;
}

}  // namespace duvev_import_test
