// The working steps of an extract run: the converter, the choice of the four extract files and their
// checksums, the load of each extract into its raw collection and the database scripts.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <set>
#include <system_error>

#include "consoleapp/data_extractor.h"
#include "consoleapp/program_runner.h"
#include "dalven/cursor.h"
#include "dalven/dbc/csv/delimited.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/checksum.h"
#include "toolkit/convert.h"
#include "toolkit/json.h"
#include "toolkit/object_id.h"
#include "toolkit/print.h"
#include "toolkit/value.h"

namespace consoleapp {

namespace {

using toolkit::M;
using toolkit::Println;
using toolkit::Value;

constexpr size_t kWriteBatch = 1000;

struct Extract {
  const char* part;
  const char* collection;
  std::vector<std::string> ints;
  std::vector<std::string> floats;
  std::string DataExtractor::*sum;
};

const std::vector<Extract>& Extracts() {
  static const std::vector<Extract> list = {
      {"core_project", "RAW_CORE_PROJECT",
       {"PORTFOLIO_PMO_BANKID", "PROGRAM_ID", "PROGRAM_MANAGER_BANKID", "PROGRAM_AE_BANKID", "PROJECT_INTERNAL_ID",
        "PROJECT_ID", "PROJECT_MANAGER_BANKID", "PROJECT_AE_BANKID", "PROJECT_FINANCIAL_DEPARTMENT"},
       {"TOTAL_CAPEX_SPEND", "TOTAL_OPEX_SPEND"},
       &DataExtractor::sumFileCoreProject},
      {"impacted_countries", "RAW_TASK_IMPACTED_COUNTRIES",
       {"PROJECT_INTERNAL_ID", "PROJECT_ID", "PROJECT_MANAGER_BANKID"},
       {},
       &DataExtractor::sumFileImpactedCountries},
      {"milestones", "RAW_TASK_EXTRACT", {"PROJECT_INTERNAL_ID", "PROJECT_ID", "PROGRAM_ID"}, {},
       &DataExtractor::sumFileMilestones},
      {"project_risk", "RAW_PROJECT_RISK",
       {"PORTFOLIO_PMO_BANKID", "PROGRAM_ID", "PROGRAM_MANAGER_BANKID", "PROGRAM_AE_BANKID", "PROJECT_INTERNAL_ID",
        "PROJECT_ID", "PROJECT_MANAGER_BANKID", "PROJECT_AE_BANKID", "PROJECT_SPONSOR_BANKID", "PROJECT_PMO_BANKID",
        "PROJECT_FINANCIAL_DEPARTMENT"},
       {},
       &DataExtractor::sumFileProjectRisk}};
  return list;
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The folder and everything below it in lexical order (a folder's entries sorted, each folder's
// contents right after it); an entry that cannot be read is printed and passed over.
void Walk(const std::filesystem::path& dir, std::vector<std::filesystem::path>* out) {
  std::error_code ec;
  std::vector<std::filesystem::path> entries;
  std::filesystem::directory_iterator it(dir, ec);
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) entries.push_back(it->path());
  if (ec) {
    Println("  =====> Cannot read", dir.string(), "-", ec.message());
    return;
  }
  std::sort(entries.begin(), entries.end(),
            [](const auto& a, const auto& b) { return a.filename().string() < b.filename().string(); });
  for (const auto& e : entries) {
    out->push_back(e);
    std::error_code dec;
    if (std::filesystem::is_directory(e, dec)) Walk(e, out);
  }
}

// The file of each extract (the last walked that serves it); empty where none does.
std::vector<std::string> ExtractFiles(const std::string& dataPath, toolkit::Error* err) {
  std::vector<std::string> files(Extracts().size());
  std::error_code ec;
  if (!std::filesystem::is_directory(dataPath, ec)) {
    *err = toolkit::Error("lstat " + dataPath + ": no such file or directory");
    return files;
  }
  std::vector<std::filesystem::path> walked;
  Walk(dataPath, &walked);
  for (const auto& p : walked) {
    const std::string name = Lower(p.filename().string());
    if (Lower(p.extension().string()) != ".csv" || name.find("~$") != std::string::npos) continue;
    for (size_t i = 0; i < Extracts().size(); ++i)
      if (name.find(Extracts()[i].part) != std::string::npos) files[i] = p.string();
  }
  return files;
}

Value WholeNumber(const std::string& text) {
  const int64_t n = toolkit::ToInt(Value(text), toolkit::RoundAuto);
  if (n >= std::numeric_limits<int32_t>::min() && n <= std::numeric_limits<int32_t>::max())
    return Value::Int32(n);
  return Value::Int64(n);
}

// The stored rows' ids of the collection.
std::pair<toolkit::List, toolkit::Error> StoredIds(const dalven::ConnectionPtr& conn, const std::string& table) {
  toolkit::List ids;
  auto q = conn->NewQuery()->From(table)->Select("_id");
  auto [cur, err] = q->Cursor();
  if (err) {
    q->Close();
    return {ids, err};
  }
  std::vector<M> rows;
  toolkit::Error ferr = cur ? cur->Fetch(&rows, 0, true) : toolkit::Error();
  if (cur) cur->Close();
  q->Close();
  for (const auto& r : rows) ids.push_back(r.Get("_id"));
  return {ids, ferr};
}

toolkit::Error RemoveIds(const dalven::ConnectionPtr& conn, const std::string& table, const toolkit::List& ids) {
  for (size_t at = 0; at < ids.size(); at += kWriteBatch) {
    toolkit::List part(ids.begin() + static_cast<std::ptrdiff_t>(at),
                       ids.begin() + static_cast<std::ptrdiff_t>(std::min(ids.size(), at + kWriteBatch)));
    auto q = conn->NewQuery()->From(table)->Where({dalven::InList("_id", part)})->Delete();
    toolkit::Error err = q->Exec();
    q->Close();
    if (err) return err;
  }
  return {};
}

}  // namespace

toolkit::Error DataExtractor::preparationFile() {
  const std::vector<std::string> args = {"-jar", execScriptPath + "/xlsbcsv/xlsbcsv.jar", dataPath};
  Println("=======> command", ArgumentsText("java", args));
  return RunProgram("java", args);
}

toolkit::Error DataExtractor::getSumOfFiles(const dalven::ConnectionPtr&) {
  toolkit::Error err;
  std::vector<std::string> files = ExtractFiles(dataPath, &err);
  for (size_t i = 0; i < files.size(); ++i)
    if (!files[i].empty()) this->*(Extracts()[i].sum) = toolkit::FileChecksum(files[i]);
  return err;
}

toolkit::Error DataExtractor::populate(const dalven::ConnectionPtr& c) {
  Println("========> Populating all data");
  toolkit::Error werr;
  std::vector<std::string> files = ExtractFiles(dataPath, &werr);
  if (werr) return werr;
  for (const auto& f : files)
    if (f.empty()) {
      Println("Checksum empty");
      return toolkit::Error("Checksum empty");
    }
  const char* labels[] = {"project path", "countries path", "milestones path", "project risk path"};
  for (size_t i : {size_t{0}, size_t{1}, size_t{3}, size_t{2}})
    Println(labels[i], "new:", toolkit::FileChecksum(files[i]), "old:", this->*(Extracts()[i].sum));
  (void)getSumOfFiles(c);
  for (size_t i = 0; i < Extracts().size(); ++i) {
    const Extract& e = Extracts()[i];
    auto [rows, err] = populateDo(c, files[i], e.collection, e.ints, e.floats);
    if (i == 0) {
      if (!err) dataCoreProject = rows;
      dataCoreProjectMapByProjectID = mapBy(dataCoreProject, {"PROJECT_ID"});
    }
    if (err) return err;
  }
  return {};
}

std::pair<std::vector<M>, toolkit::Error> DataExtractor::populateDo(const dalven::ConnectionPtr& c,
                                                                     const std::string& path,
                                                                     const std::string& collectionName,
                                                                     const std::vector<std::string>& intHeaders,
                                                                     const std::vector<std::string>& floatHeaders) {
  std::vector<M> result;
  Println("=======> Processing", collectionName);
  Println("  =====> Reading data from", path);
  auto readError = [&](const std::string& text) {
    Println("  =====> ERROR Reading data from", path);
    Println("  =====> ERR : ", text);
    return std::make_pair(std::vector<M>{}, toolkit::Error(text));
  };
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return readError("open " + path + ": " + std::strerror(errno));
  dalven::dbc::csv::Reader reader(std::make_shared<dalven::dbc::csv::File>(fd));
  reader.Comma = '|';
  reader.FieldsPerRecord = -1;
  std::vector<std::vector<std::string>> records;
  for (;;) {
    std::vector<std::string> rec;
    auto r = reader.Read(&rec);
    if (r.eof) break;
    if (r.err) return readError(r.err.Text());
    records.push_back(std::move(rec));
  }

  const std::set<std::string> ints(intHeaders.begin(), intHeaders.end());
  const std::set<std::string> floats(floatHeaders.begin(), floatHeaders.end());
  const bool milestones = collectionName.find("TASK_EXTRACT") != std::string::npos;
  std::vector<std::string> header;
  if (!records.empty()) {
    header = records.front();
    toolkit::List names(header.begin(), header.end());
    Println("  =====> Fetched headers", Value(names));
  }
  // The progress line is looked at after every record, a skipped milestone included.
  auto progress = [&result] {
    if (result.size() % 400 == 0) Println("    ===>", static_cast<int64_t>(result.size()), "data saved");
  };
  for (size_t r = 1; r < records.size(); ++r) {
    const auto& rec = records[r];
    M row;
    row.Set("_id", Value(toolkit::ObjectId::New()));
    for (size_t i = 0; i < rec.size() && i < header.size(); ++i) {
      const std::string& name = header[i];
      if (ints.count(name))
        row.Set(name, WholeNumber(rec[i]));
      else if (floats.count(name))
        row.Set(name, Value(toolkit::ToFloat64(Value(rec[i]), 7, toolkit::RoundAuto)));
      else
        row.Set(name, Value(rec[i]));
    }
    if (milestones) {
      row.Set("PROGRAM_ID", Value());
      row.Set("PROGRAM_NAME", Value());
      if (!row.Has("PROJECT_ID")) {
        progress();
        continue;
      }
      auto it = dataCoreProjectMapByProjectID.find(std::to_string(toolkit::ToInt(row.Get("PROJECT_ID"))));
      if (it != dataCoreProjectMapByProjectID.end() && !it->second.empty()) {
        const M& core = it->second.front();
        const Value id = core.Get("PROGRAM_ID");
        if (id.IsNumber()) row.Set("PROGRAM_ID", Value(toolkit::ToString(id)));
        const Value name = core.Get("PROGRAM_NAME");
        if (name.IsString()) row.Set("PROGRAM_NAME", name);
      }
    }
    result.push_back(row);
    progress();
  }

  // The new rows go in before the old ones go out: a failure leaves the collection as it was.
  auto [oldIds, ierr] = StoredIds(c, collectionName);
  if (ierr) return {{}, ierr};
  Println("  =====> Saving data into", collectionName);
  toolkit::List newIds;
  for (size_t at = 0; at < result.size(); at += kWriteBatch) {
    toolkit::List part;
    for (size_t j = at; j < std::min(result.size(), at + kWriteBatch); ++j) {
      part.push_back(Value(result[j]));
      newIds.push_back(result[j].Get("_id"));
    }
    auto q = c->NewQuery()->From(collectionName)->SetConfig("multiexec", true)->Insert();
    toolkit::Error err = q->Exec(M{{"data", Value(part)}});
    q->Close();
    if (err) {
      if (auto rerr = RemoveIds(c, collectionName, newIds))
        Println("  =====> ERR : ", "the new rows could not all be removed again:", rerr.Text());
      Println("  =====> ERR : ", err.Text());
      return {{}, err};
    }
  }
  Println("  =====> Deleting old data from", collectionName);
  if (auto derr = RemoveIds(c, collectionName, oldIds)) {
    Println("  =====> ERR : ", derr.Text());
    return {{}, derr};
  }
  Println("  =====> Total", static_cast<int64_t>(result.size()), "data saved into", collectionName);
  return {std::move(result), {}};
}

toolkit::Error DataExtractor::execFile(const std::string& fileLocation, const std::string& address) {
  std::ifstream in(fileLocation, std::ios::binary);
  if (!in) {
    Println("=======> command", ArgumentsText("mongo", {address}), "<", fileLocation);
    return toolkit::Error("open " + fileLocation + ": " + std::strerror(errno));
  }
  std::string input((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string password = config.count("password") ? config["password"] : "";
  if (!password.empty()) {
    const std::string user = config.count("username") ? config["username"] : "";
    input = "db.getSiblingDB(\"admin\").auth(" + toolkit::Jsonify(Value(user)) + ", " +
            toolkit::Jsonify(Value(password)) + ");\n" + input;
  }
  Println("=======> command", ArgumentsText("mongo", {address}), "<", fileLocation);
  return RunProgram("mongo", {address}, input);
}

}  // namespace consoleapp
