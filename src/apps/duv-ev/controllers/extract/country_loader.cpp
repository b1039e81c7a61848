// The country map of the extracts and the impacted-country extract into "RawImpactedCountry".
#include "apps/duv-ev/controllers/base/base_controller.h"
#include "apps/duv-ev/controllers/extract/extract_reader.h"
#include "apps/duv-ev/controllers/extract/extract_store.h"
#include "apps/duv-ev/models/extract.h"
#include "apps/shared/store_reads.h"
#include "toolkit/object_id.h"
#include "toolkit/print.h"

namespace duvev::controllers {

namespace {

// An unknown key gives the empty text, so a row without a match is still stored, with that field
// blank.
std::string CountryLookup(const TextMap& map, const std::string& key) {
  auto it = map.find(key);
  return it == map.end() ? std::string() : it->second;
}

}  // namespace

// Reads the whole master table into two maps that share one key: the app followed directly by the
// old value, with no separator. DataMaster gives the new value for that key and DataMaster2 the
// region. A failed connection or read returns empty maps with the error.
std::pair<CountryMaps, toolkit::Error> BaseController::MasterCountryAll() const {
  auto [conn, cerr] = PrepareConnection();
  if (cerr) return {CountryMaps(), cerr};
  appshared::ConnectionCloser closer(conn);
  std::vector<MasterCountryExcelModel> records;
  if (toolkit::Error err = appshared::ReadAll(conn->NewQuery()->From(MasterCountryExcelModel().TableName()), &records))
    return {CountryMaps(), err};
  CountryMaps maps;
  for (const MasterCountryExcelModel& r : records) {
    // When several records share a key, the last one read wins, in both maps alike, so the country
    // and the region of a key come from the same record.
    maps.DataMaster[r.App + r.Oldval] = r.Newval;
    maps.DataMaster2[r.App + r.Oldval] = r.Region;
  }
  return {std::move(maps), toolkit::Error()};
}

toolkit::Error BaseController::ImpactCountryRAW(const std::string& path, const std::string& filename,
                                                const TextMap& ProgramID, const TextMap& MasterCountry,
                                                const TextMap& MasterRegion, const ExtractSettings& settings) const {
  const std::string file = extract::JoinExtractPath(path, filename);
  toolkit::Println("Path Impact Country : ", file);
  auto [conn, cerr] = PrepareConnection();
  if (cerr) {
    toolkit::Println("Error Connection : ", cerr.Text());
    return cerr;
  }
  appshared::ConnectionCloser closer(conn);
  // An empty file name counts as nothing to load and ends in success, but only after the
  // connection was made, so a connection failure is still reported.
  if (filename.empty()) return toolkit::Error();
  const bool pooling = Ctx && Ctx->Pooling();
  extract::RowWriter<ImpactedCountryRawModel> writer(conn, pooling, ImpactedCountryRawModel().TableName(),
                                                     ExtractSaveBatch);

  // Called for each row the reader hands out. A row whose column 1 maps to no app is skipped with
  // success, so reading goes on; a returned error ends it.
  auto store = [&](const extract::ExtractRow& row) -> toolkit::Error {
    const std::string app = settings.AppOf(row.Col(1));
    if (app.empty()) return toolkit::Error();
    const std::string& project = row.Col(3);
    // Must have the same shape as the keys of MasterCountryAll, app then old value, or both
    // lookups below come back empty.
    const std::string key = app + row.Col(15);
    ImpactedCountryRawModel r;
    r.Id = toolkit::ObjectId::New();
    // For a project-level app the project stands as its own program; otherwise the program comes
    // from the map and is empty for an unknown project.
    r.ProgramID = settings.IsProjectLevel(app) ? project : CountryLookup(ProgramID, project);
    r.ProjectID = project;
    r.Country = CountryLookup(MasterCountry, key);
    r.Region = CountryLookup(MasterRegion, key);
    r.App = app;
    // Add only writes once a batch is full, so an error here may concern an earlier row than this
    // one.
    toolkit::Error err = writer.Add(std::move(r));
    if (err) toolkit::Println(err.Text());
    return err;
  };
  bool opened = false;
  toolkit::Error err = extract::ReadExtractFile(
      file, [](size_t total) { toolkit::Println("**********> ", static_cast<int64_t>(total), " <*********"); }, store,
      &opened);
  // A failed store has already been printed by the callback, so this prints only the failure to
  // open the file.
  if (err && !opened) toolkit::Println(err.Text());
  // Writes the rows left over from the last incomplete batch; without it they would be lost.
  if (!err && (err = writer.Flush())) toolkit::Println(err.Text());
  return err;
}

}  // namespace duvev::controllers
