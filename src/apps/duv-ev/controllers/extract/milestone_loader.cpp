// The go-live milestones of the milestone extract into "RawMilestones".
#include "apps/duv-ev/controllers/base/base_controller.h"
#include "apps/duv-ev/controllers/extract/extract_reader.h"
#include "apps/duv-ev/controllers/extract/extract_store.h"
#include "apps/duv-ev/models/extract.h"
#include "apps/shared/store_reads.h"
#include "toolkit/object_id.h"
#include "toolkit/print.h"
#include "toolkit/text_case.h"

namespace duvev::controllers {

namespace {

// Stores the go-live milestones of hosted applications as raw records and returns the application
// id plus program id of those whose program differs from their project. ReadExtractFile feeds the
// rows to a callback in MilestoneRAW, which filters them, fills a record from the lookup maps and
// hands it to a batching writer. The program and country maps must be filled beforehand, and Flush
// has to follow the last row. A key missing from a map gives empty text.
std::string MilestoneLookup(const TextMap& map, const std::string& key) {
  auto it = map.find(key);
  return it == map.end() ? std::string() : it->second;
}

// Case is ignored but spelling is not: "Pilot Go-Live" passes, "Go Live" does not.
bool IsGoLive(const std::string& type) {
  const std::string lower = toolkit::LowerText(type);
  return lower == "go-live" || lower == "pilot go-live";
}

}  // namespace

std::pair<TextSet, toolkit::Error> BaseController::MilestoneRAW(const std::string& path, const std::string& filename,
                                                                const TextMap& ProgramID, const TextMap& MasterCountry,
                                                                const TextMap& MasterRegion,
                                                                const ExtractSettings& settings) const {
  const std::string file = extract::JoinExtractPath(path, filename);
  toolkit::Println("Path Milstone : ", file);
  auto [conn, cerr] = PrepareConnection();
  if (cerr) {
    toolkit::Println(cerr.Text());
    return {TextSet(), cerr};
  }
  appshared::ConnectionCloser closer(conn);
  if (filename.empty()) return {TextSet(), toolkit::Error()};
  const bool pooling = Ctx && Ctx->Pooling();
  const TextMap statuses = MappingMilestone();
  TextSet notStandAlone;
  extract::RowWriter<MilestoneRawModel> writer(conn, pooling, MilestoneRawModel().TableName(), ExtractSaveBatch);

  auto store = [&](const extract::ExtractRow& row) -> toolkit::Error {
    // Columns are taken by position, so a changed extract layout means changing these numbers. A
    // unit without an application is skipped without an error.
    const std::string app = settings.AppOf(row.Col(19));
    if (app.empty()) return toolkit::Error();
    if (!IsGoLive(row.Col(12))) return toolkit::Error();
    const std::string& project = row.Col(1);
    // The country maps are keyed by application id directly followed by the country text, with no
    // separator.
    const std::string key = app + row.Col(13);
    MilestoneRawModel r;
    r.Id = toolkit::ObjectId::New();
    r.App = app;
    r.ProgramID = settings.IsProjectLevel(app) ? project : MilestoneLookup(ProgramID, project);
    r.ProjectID = project;
    r.ProjectDescription = row.Col(2);
    r.Name = row.Col(6);
    r.StartDate = DateByFormat(row.Col(9), kCalendarDateLayout);
    r.EndDate = DateByFormat(row.Col(10), kCalendarDateLayout);
    r.Region = MilestoneLookup(MasterRegion, key);
    r.Country = MilestoneLookup(MasterCountry, key);
    r.Completed = false;
    r.CompletedDate = toolkit::Time();
    r.Status = MilestoneLookup(statuses, row.Col(11));
    r.Type = row.Col(12);
    // Depends on Status being set above: "C" is translated to "Completed" and gives 100, "Started"
    // gives 0.
    r.ProgressCompletion = r.Status == "Completed" ? 100 : 0;
    r.Owner = row.Col(23);
    r.OwnerID = {row.Col(22)};
    // Project "P7" under program "G2" of application "a1" adds "a1G2". Project-level rows never
    // add a key, since both ids are the same there.
    if (r.ProgramID != r.ProjectID) notStandAlone.insert(app + r.ProgramID);
    toolkit::Error err = writer.Add(std::move(r));
    if (err) toolkit::Println(err.Text());
    return err;
  };
  bool opened = false;
  toolkit::Error err = extract::ReadExtractFile(
      file, [](size_t total) { toolkit::Println("**********> ", static_cast<int64_t>(total), " <*********"); }, store,
      &opened);
  if (!err && (err = writer.Flush())) toolkit::Println(err.Text());
  if (err) {
    // Errors of the callback and of Flush were printed where they arose; this covers a file that
    // could not be opened.
    if (!opened) toolkit::Println(err.Text());
    return {TextSet(), err};
  }
  return {std::move(notStandAlone), toolkit::Error()};
}

}  // namespace duvev::controllers
