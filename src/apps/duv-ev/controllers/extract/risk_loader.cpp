// The risk and issue extract into "RawRisk".
#include "apps/duv-ev/controllers/base/base_controller.h"
#include "apps/duv-ev/controllers/extract/extract_reader.h"
#include "apps/duv-ev/controllers/extract/extract_store.h"
#include "apps/duv-ev/models/extract.h"
#include "apps/shared/store_reads.h"
#include "toolkit/object_id.h"
#include "toolkit/print.h"

namespace duvev::controllers {

namespace {

// Turns the risk and issue extract into raw risk records, one for each row whose business unit
// belongs to a hosted application. RiskIssueRAW passes a callback to ReadExtractFile; it
// translates the codes through this lookup, reads the date with DateByFormat and adds the record
// to a batching writer. Flush must come after the last row to store what the writer still holds. A
// code without an entry becomes empty text.
std::string RiskCode(const TextMap& table, const std::string& text) {
  auto it = table.find(text);
  return it == table.end() ? std::string() : it->second;
}

}  // namespace

toolkit::Error BaseController::RiskIssueRAW(const std::string& path, const std::string& filename,
                                            const ExtractSettings& settings) const {
  const std::string file = extract::JoinExtractPath(path, filename);
  toolkit::Println("Path Risk : ", file);
  // Without a file name the step succeeds before any connection is opened.
  if (filename.empty()) return toolkit::Error();

  auto [conn, cerr] = PrepareConnection();
  if (cerr) {
    toolkit::Println(cerr.Text());
    return cerr;
  }
  appshared::ConnectionCloser closer(conn);
  const bool pooling = Ctx && Ctx->Pooling();
  const TextMap mapRisk = MappingRiskIssue();
  extract::RowWriter<RiskRawModel> writer(conn, pooling, RiskRawModel().TableName(), ExtractSaveBatch);

  auto store = [&](const extract::ExtractRow& row) -> toolkit::Error {
    const std::string app = settings.AppOf(row.Col(1));
    if (app.empty()) return toolkit::Error();
    RiskRawModel r;
    r.Id = toolkit::ObjectId::New();
    // For a project-level application column 15 fills both ids; otherwise the program comes from
    // column 4 and the project from column 15.
    r.ProgramID = settings.IsProjectLevel(app) ? row.Col(15) : row.Col(4);
    r.ProjectID = row.Col(15);
    r.ProjectDescription = row.Col(16);
    r.Name = row.Col(36);
    r.Description = row.Col(37);
    r.Symptoms = row.Col(38);
    r.Priority = RiskCode(mapRisk, row.Col(42));
    r.Status = RiskCode(mapRisk, row.Col(43));
    r.Probability = RiskCode(mapRisk, row.Col(41));
    r.Category = "";
    r.Impact = RiskCode(mapRisk, row.Col(40));
    // Text shorter than the ten characters of the layout, an empty cell included, gives the zero
    // time and does not reject the row.
    r.TargetResolution = DateByFormat(row.Col(39), kCalendarDateLayout);
    r.App = app;
    toolkit::Error err = writer.Add(std::move(r));
    if (err) toolkit::Println(err.Text());
    return err;
  };
  bool opened = false;
  toolkit::Error err = extract::ReadExtractFile(
      file, [](size_t total) { toolkit::Println("**********> ", static_cast<int64_t>(total), " <*********"); }, store, &opened);
  // Callback errors were already printed, so only a failure to open the file is printed here. This
  // must stand before the Flush line, whose own error would otherwise be open to a second print.
  if (err && !opened) toolkit::Println(err.Text());
  if (!err && (err = writer.Flush())) toolkit::Println(err.Text());
  return err;
}

}  // namespace duvev::controllers
