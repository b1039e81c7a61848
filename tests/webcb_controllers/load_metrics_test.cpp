// The metric-file loader's page and routes over HTTP: the page's layout, include files and rights, the folder listings, uploads into the source folder, a run
// of the loader with its summary, the rights of METRICUPLOAD and the session gate.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>

#include "cbrecords/loader.h"
#include "dalven/cursor.h"
#include "dalven/filter.h"
#include "failing_store/failing_store.h"
#include "webcb_controllers/fixture.h"

namespace webcb_controllers_test {
namespace {

using toolkit::M;

namespace fs = std::filesystem;

// Drives the loader through HTTP requests and checks the answers together with what they leave on
// disk and in the store. A test puts files into the source folder, directly or through the upload
// route; the run then moves them to done or failed and merges good rows into the staged values,
// which the helpers read back past the server. The accounts and their rights are made once and
// shared, while the four folders are emptied before each test. The class itself clears no staged
// rows, so the tests that look for them use metric names of their own.
class LoadMetrics : public ServerTest {
 protected:
  static void SetUpTestSuite() {
    ServerTest::SetUpTestSuite();
    static bool accounts = false;
    // The static flag outlives one call, so when the suite set-up runs again in the same process,
    // the accounts and the rights rows are not added a second time.
    if (accounts) return;
    accounts = true;
    AddAccount("loader", {"CB_LOADER"});
    AddAccount("viewer", {"CB_VIEWER"});
    for (const char* role : {"CB_LOADER", "CB_VIEWER"}) {
      webcb::AccessibilityModel row;
      row.ID = toolkit::ObjectId::New();
      row.RoleID = role;
      row.AccessID = "METRICUPLOAD";
      row.AllowStatus = true;
      row.Global.Read = true;
      // Both roles may read, but only CB_LOADER may upload. This one difference lets the tests
      // tell a refusal for lack of the upload right from a refusal for lack of any right.
      row.Global.Upload = std::string(role) == "CB_LOADER";
      ASSERT_FALSE(base_->AclCtx->Save(row));
    }
  }
  void SetUp() override {
    ServerTest::SetUp();
    std::error_code ec;
    // Files left by an earlier test would change the listings and the run's counts, so the whole
    // tree goes first. The error code keeps a failed removal from throwing here.
    fs::remove_all(LoaderFolder(), ec);
    for (const char* f : {"source", "processing", "done", "failed"}) fs::create_directories(Folder(f));
  }

  // The result ends in a slash, so callers append a file name directly.
  static std::string Folder(const std::string& which) { return LoaderFolder() + "/" + which + "/"; }
  static void Write(const std::string& which, const std::string& name, const std::string& content) {
    // The stream is a temporary that closes at the end of this statement, so the content is on
    // disk before the next request. Binary mode keeps the bytes as given, which the size check of
    // the listing relies on.
    std::ofstream(Folder(which) + name, std::ios::binary) << content;
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  static std::vector<std::string> Files(const std::string& which) {
    std::vector<std::string> names;
    // The iterator throws when the folder does not exist, so call this only while the folder is
    // there. Its order is unspecified, hence the sort before names are compared.
    for (const auto& e : fs::directory_iterator(Folder(which))) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  static std::vector<webcb::loader::BusinessMetricsDataTempModel> StagedOf(const std::string& metric) {
    std::vector<webcb::loader::BusinessMetricsDataTempModel> rows;
    auto [cur, err] = base_->Ctx->Find(webcb::loader::BusinessMetricsDataTempModel{},
                                       M{{"where", dalven::Eq("businessmetric", metric)}});
    // A failed query is reported as a test failure here and still returns an empty list. A caller
    // that expects no rows therefore cannot pass because the read itself broke.
    EXPECT_FALSE(err) << err.Text();
    if (cur) {
      EXPECT_FALSE(cur->Fetch(&rows, 0, true));
      cur->Close();
    }
    return rows;
  }
  static void ExpectEnvelope(const Answer& a, bool isError, const std::string& message, const std::string& what) {
    EXPECT_EQ(a.status, 200) << what;
    // A fatal check leaves only this helper, not the test that called it; it keeps the two reads
    // below from running on a body that is no JSON map.
    ASSERT_TRUE(a.json.IsMap()) << what << ": " << a.body;
    EXPECT_EQ(a.json.AsM().Get("IsError").Bool(), isError) << what << ": " << a.body;
    EXPECT_EQ(a.json.AsM().GetString("Message"), message) << what << ": " << a.body;
  }
};

TEST_F(LoadMetrics, ListingsAnswerTheCsvFilesInNameOrder) {
  // The files are written in reverse name order, so a listing in order of creation would not pass.
  // Of the four, a.csv and b.CSV are expected: c.txt has another extension, and the mixed-case
  // d.Csv is not listed either.
  for (const char* name : {"d.Csv", "c.txt", "b.CSV", "a.csv"}) Write("source", name, "01-Jan-17,M,R,C,CC,1\n");
  Browser viewer = Login("viewer");
  Answer a = Get(viewer, "/web-cb/loadmetrics/source");
  ExpectEnvelope(a, false, "", "source");
  ASSERT_TRUE(a.json.AsM().Get("Data").IsList()) << a.body;
  const auto& files = a.json.AsM().Get("Data").Items();
  ASSERT_EQ(files.size(), 2u) << a.body;
  EXPECT_EQ(files[0].AsM().GetString("Name"), "a.csv");
  EXPECT_EQ(files[1].AsM().GetString("Name"), "b.CSV");
  for (const char* key : {"Name", "Size", "Mode", "ModTime", "IsDir", "Sys"})
    EXPECT_TRUE(files[0].AsM().Has(key)) << key << ": " << a.body;
  // The size is that of the line written above: 20 characters from 01-Jan-17 to the final 1, plus
  // the newline, make 21 bytes.
  EXPECT_EQ(files[0].AsM().GetInt("Size"), 21);
  EXPECT_FALSE(files[0].AsM().Get("IsDir").Bool());
  EXPECT_TRUE(std::regex_search(files[0].AsM().GetString("ModTime"), std::regex("^\\d{4}-\\d\\d-\\d\\dT"))) << a.body;

  // An empty folder lists nothing; a missing one answers the failure without a server path.
  Answer done = Get(viewer, "/web-cb/loadmetrics/done");
  ExpectEnvelope(done, false, "", "done");
  EXPECT_TRUE(done.json.AsM().Get("Data").IsList()) << done.body;
  EXPECT_TRUE(done.json.AsM().Get("Data").Items().empty()) << done.body;
  fs::remove_all(Folder("failed"));
  Answer missing = Get(viewer, "/web-cb/loadmetrics/failed");
  ExpectEnvelope(missing, true, "Err", "missing folder");
  const std::string why = missing.json.AsM().GetString("Data");
  EXPECT_NE(why.find("failed folder cannot be read"), std::string::npos) << missing.body;
  EXPECT_EQ(why.find(LoaderFolder()), std::string::npos) << missing.body;
}

TEST_F(LoadMetrics, UploadReplacesAndStoresEveryFileUnderItsLastName) {
  Write("source", "same.csv", "the old content\n");
  Browser loader = Login("loader");
  http_test_client::Form form;
  form.values = {{"total", "2"}};
  // The first file has the name of one already in the folder, to show replacement. The second
  // carries a full Windows path, of which only other.csv may remain, whatever separator the
  // server's own system uses.
  form.files = {{"file-0", "same.csv", "the new content\n"}, {"file-1", "C:\\Users\\ann\\other.csv", "other\n"}};
  Answer a = PostMultipart(loader, "/web-cb/loadmetrics/upload", form);
  ExpectEnvelope(a, false, "", "two files");
  EXPECT_TRUE(a.json.AsM().Get("Data").IsMap()) << a.body;
  // Success answers with an empty map, while the failure further down answers with nil, so a
  // client can tell the two by Data as well.
  EXPECT_TRUE(a.json.AsM().Get("Data").AsM().Len() == 0) << a.body;
  EXPECT_EQ(Files("source"), (std::vector<std::string>{"other.csv", "same.csv"}));
  EXPECT_EQ(Read(Folder("source") + "same.csv"), "the new content\n");
  EXPECT_EQ(Read(Folder("source") + "other.csv"), "other\n");
  // Masking with others_all leaves the bits for users outside owner and group; none of them may be
  // set on a stored upload.
  EXPECT_EQ(fs::status(Folder("source") + "other.csv").permissions() & fs::perms::others_all, fs::perms::none);

  // A folder part in the posted name is dropped.
  form.values = {{"total", "1"}};
  form.files = {{"file-0", "../../escape.csv", "x\n"}};
  ExpectEnvelope(PostMultipart(loader, "/web-cb/loadmetrics/upload", form), false, "", "a folder part");
  EXPECT_TRUE(fs::exists(Folder("source") + "escape.csv"));
  EXPECT_FALSE(fs::exists(LoaderFolder() + "/escape.csv"));

  // Without "total" nothing is stored.
  form.values = {};
  form.files = {{"file-0", "untold.csv", "x\n"}};
  ExpectEnvelope(PostMultipart(loader, "/web-cb/loadmetrics/upload", form), false, "", "no total");
  EXPECT_FALSE(fs::exists(Folder("source") + "untold.csv"));

  // "total" 2 with only file-0: that one is stored, then the failure for file-1.
  form.values = {{"total", "2"}};
  form.files = {{"file-0", "first.csv", "x\n"}};
  Answer half = PostMultipart(loader, "/web-cb/loadmetrics/upload", form);
  ASSERT_TRUE(half.json.IsMap()) << half.body;
  EXPECT_TRUE(half.json.AsM().Get("IsError").Bool()) << half.body;
  EXPECT_NE(half.json.AsM().GetString("Message").find("file-1"), std::string::npos) << half.body;
  EXPECT_TRUE(half.json.AsM().Get("Data").IsNil()) << half.body;
  EXPECT_TRUE(fs::exists(Folder("source") + "first.csv"));
}

TEST_F(LoadMetrics, ExecuteProcessLoadsUploadedFilesIntoTheStagedValues) {
  Browser loader = Login("loader");
  http_test_client::Form form;
  form.values = {{"total", "2"}};
  // The header line of good.csv is expected to be skipped. In bad.csv the first line is well
  // formed and the second has three fields instead of six, so the file must fail as a whole,
  // although one of its rows could have been merged.
  form.files = {{"file-0", "good.csv", "PERIOD,METRIC,REGION,COUNTRY,CODE,VALUE\n01-Mar-19,Route metric,Asia,Singapore,SG,17\n"},
                {"file-1", "bad.csv", "01-Mar-19,Route metric,Asia,Singapore,SG,1\n01-Mar-19,x,y\n"}};
  ExpectEnvelope(PostMultipart(loader, "/web-cb/loadmetrics/upload", form), false, "", "upload");

  Answer run;
  {
    Capture out(1);
    run = Get(loader, "/web-cb/loadmetrics/executeprocess");
    out.Stop();
  }
  EXPECT_EQ(run.status, 200);
  ASSERT_TRUE(run.json.IsMap()) << run.body;
  EXPECT_TRUE(run.json.AsM().Get("IsError").Bool()) << run.body;  // bad.csv failed
  const M data = run.json.AsM().Get("Data").AsM();
  EXPECT_EQ(data.GetInt("FilesDone"), 1) << run.body;
  EXPECT_EQ(data.GetInt("FilesFailed"), 1) << run.body;
  // One line is the single data line of good.csv: neither its header nor the lines of bad.csv are
  // counted.
  EXPECT_EQ(data.GetInt("Lines"), 1) << run.body;
  EXPECT_EQ(data.GetInt("RowsMerged"), 1) << run.body;
  EXPECT_EQ(data.GetInt("RowsKeptBack"), 0) << run.body;
  EXPECT_NE(run.json.AsM().GetString("Message").find("1 file failed"), std::string::npos) << run.body;
  EXPECT_TRUE(Files("source").empty());
  EXPECT_EQ(Files("done").size(), 1u);
  EXPECT_EQ(Files("failed").size(), 1u);
  auto rows = StagedOf("Route metric");
  ASSERT_EQ(rows.size(), 1u);
  // Both files give the same period, metric, region and country but different values, 17 and 1.
  // One row holding 17 shows that nothing of the failed file reached the store.
  EXPECT_EQ(rows[0].ActualYTD, 17);
  EXPECT_EQ(rows[0].CountryCode, "SG");

  // The listing of the done folder shows the file under its new name; a clean run is no error.
  Answer done = Get(loader, "/web-cb/loadmetrics/done");
  ASSERT_EQ(done.json.AsM().Get("Data").Items().size(), 1u) << done.body;
  Capture out(1);
  // The first run emptied the source folder, so the second finds nothing to do. Its message counts
  // 0 failed files although bad.csv still lies in the failed folder: earlier failures are neither
  // retried nor counted again.
  Answer empty = Get(loader, "/web-cb/loadmetrics/executeprocess");
  out.Stop();
  ExpectEnvelope(empty, false, "0 files loaded, 0 files failed; 0 lines read; 0 rows merged", "an empty run");
}

TEST_F(LoadMetrics, RightsAndTheSessionGateKeepFilesWhereTheyAre) {
  // A run that got past the gate would move this file away and stage its metric, so the file still
  // lying there and the missing rows are the proof of refusal.
  Write("source", "waiting.csv", "01-Jan-17,Gate metric,R,C,CC,1\n");
  http_test_client::Form form;
  form.values = {{"total", "1"}};
  form.files = {{"file-0", "sneaked.csv", "x\n"}};
  struct Case {
    const char* who;  // "" for no session
    bool list;        // the listings pass
  };
  // The three cases are a login without rights to the loader, one that may only read, and no
  // session. The viewer is the telling one: its listing passes while its run and its upload are
  // refused.
  const Case cases[] = {{"ann", false}, {"viewer", true}, {"", false}};
  for (const Case& c : cases) {
    Browser b = *c.who ? Login(c.who) : Browser{};
    Answer run = Get(b, "/web-cb/loadmetrics/executeprocess");
    Answer up = PostMultipart(b, "/web-cb/loadmetrics/upload", form);
    Answer list = Get(b, "/web-cb/loadmetrics/source");
    if (*c.who) {
      ExpectEnvelope(run, true, "Access denied", std::string(c.who) + " run");
      ExpectEnvelope(up, true, "Access denied", std::string(c.who) + " upload");
      ExpectEnvelope(list, !c.list, c.list ? "" : "Access denied", std::string(c.who) + " listing");
    } else {
      // Without a session the answer is a redirect that still carries a JSON body, unlike the
      // denied rights above, which come with status 200.
      for (const Answer* a : {&run, &up, &list}) {
        EXPECT_EQ(a->status, 307);
        ASSERT_TRUE(a->json.IsMap()) << a->body;
        EXPECT_EQ(a->json.AsM().GetString("Message"), "Session is not active");
      }
    }
    // Checked after each case, so a failure names the account that got through. An accepted upload
    // would show here as sneaked.csv.
    EXPECT_EQ(Files("source"), std::vector<std::string>{"waiting.csv"}) << c.who;
    EXPECT_TRUE(Files("done").empty()) << c.who;
  }
  EXPECT_TRUE(StagedOf("Gate metric").empty());
}

// The positions of the texts in the body, each after the one before; a missing text fails.
void ExpectInOrder(const std::string& body, const std::vector<std::string>& texts, const std::string& what) {
  size_t at = 0;
  for (const std::string& t : texts) {
    const size_t found = body.find(t, at);
    ASSERT_NE(found, std::string::npos) << what << ": \"" << t << "\" missing or out of order";
    // The next search starts behind the text just found, so one place cannot serve two entries.
    // With the body "ab" and the texts "b", "a", the search for "a" starts at 2 and fails.
    at = found + t.size();
  }
}

TEST_F(LoadMetrics, ThePageShowsTheFoldersForReadersAndTheFormsForUploadersOnly) {
  struct Case {
    const char* who;
    bool lists;  // the four folder lists
    bool forms;  // the upload form and the run button
  };
  const Case cases[] = {{"ann", false, false}, {"viewer", true, false}, {"loader", true, true}};
  for (const Case& c : cases) {
    const std::string what = c.who;
    std::error_code ec;
    // The set-up and the case before may have left the folders in place. They are removed so that
    // their presence after the request can only come from this visit.
    fs::remove_all(LoaderFolder(), ec);
    Browser b = Login(c.who);
    Answer page = Get(b, "/web-cb/loadmetrics/default");
    ASSERT_EQ(page.status, 200) << what << ": " << page.body;
    // A reader's first visit makes the missing folders, so the lists start empty rather than failing.
    for (const char* f : {"source", "processing", "done", "failed"})
      EXPECT_EQ(fs::is_directory(Folder(f)), c.lists) << what << " " << f;
    // The data path and its four folders are the application's own, as every folder under data/.
    if (c.lists) {
      // The comparison is exact: full access for the owner, read and search for the group, nothing
      // for others. The mask drops special bits such as set-group-id, which a folder may inherit
      // from its parent.
      for (const std::string& f : {LoaderFolder(), Folder("source"), Folder("processing"), Folder("done"), Folder("failed")})
        EXPECT_EQ(fs::status(f).permissions() & fs::perms::all, fs::perms(0750)) << what << " " << f;
    }
    // The v2 frame: the sidebar, the page, then the standard panels.
    std::vector<std::string> order = {"static/shared/css/webcb.css", "id=\"sidebar-menu\"",
                                      "data-page-title=\"Metric file loader\""};
    // The expected order grows with the rights of the case: the form, then the four tables or the
    // denial notice in their place, then the script and the panels.
    if (c.forms) order.push_back("id=\"loader-upload-form\"");
    if (c.lists)
      for (const char* f : {"source", "processing", "done", "failed"})
        order.push_back(std::string("id=\"loader-") + f + "-table\"");
    if (!c.lists) order.push_back("id=\"loader-denied\"");
    order.push_back("static/shared/js/loadmetrics.js");
    for (const char* inc : {"shared/initiative_summary.html", "shared/initiative_chart.html",
                            "shared/metric_upload.html", "dashboard/initiative.html"})
      order.push_back(std::string("data-include=\"") + inc + "\"");
    ExpectInOrder(page.body, order, what);
    // The ordered search proves only that parts are present. Comparing each find with its flag
    // also proves that the parts an account may not use are absent from the HTML, not merely
    // hidden.
    EXPECT_EQ(page.body.find("id=\"loader-upload-form\"") != std::string::npos, c.forms) << what;
    EXPECT_EQ(page.body.find("id=\"loader-run\"") != std::string::npos, c.forms) << what;
    EXPECT_EQ(page.body.find("id=\"loader-source-table\"") != std::string::npos, c.lists) << what;
    EXPECT_EQ(page.body.find("id=\"loader-denied\"") != std::string::npos, !c.lists) << what;
    // The page never shows where the folders are.
    EXPECT_EQ(page.body.find(LoaderFolder()), std::string::npos) << what;
  }
  Browser none;
  Answer refused = Get(none, "/web-cb/loadmetrics/default");
  EXPECT_EQ(refused.status, 307);
  // The redirect's body must not carry the page along with it, so the title marker is looked for
  // there too.
  EXPECT_EQ(refused.body.find("data-page-title"), std::string::npos) << refused.body;
}

}  // namespace
}  // namespace webcb_controllers_test
