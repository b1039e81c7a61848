// The maintenance operations over the database of another application of this server: the tracking
// rows of initiatives and the removal of repeated initiatives.
#include <filesystem>
#include <iostream>
#include <system_error>

#include "apps/main/controllers/controllers.h"
#include "apps/main/helper/config.h"
#include "apps/main/helper/connection.h"
#include "dalven/cursor.h"
#include "dalven/query.h"
#include "toolkit/format.h"
#include "toolkit/json.h"
#include "toolkit/time.h"

namespace portal {

namespace {

using Outcome = std::pair<toolkit::Value, toolkit::Error>;

constexpr const char* kRemovedBy = "API Clear Duplicate Initiative";

// Closes the connection when the operation ends, whatever the outcome.
struct ConnectionCloser {
  dalven::ConnectionPtr conn;
  ~ConnectionCloser() {
    if (conn) conn->Close();
  }
};

// The first segment of the request's path.
std::string FirstPathSegment(wefta::WebContext& k) {
  std::string path = k.Request ? k.Request->Path : std::string();
  size_t b = path.find_first_not_of('/');
  if (b == std::string::npos) return std::string();
  return path.substr(b, path.find('/', b) == std::string::npos ? std::string::npos : path.find('/', b) - b);
}

// True when the name is one plain folder name: not empty, no separator, neither "." nor "..".
bool IsPlainFolderName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string::npos &&
         name.find('\0') == std::string::npos;
}

// The configuration of the application the path names: apps/<name>/conf/app.conf below the working
// directory (the portal's own "main" is no such application). An unknown name answers a map that
// says so, together with the error.
std::pair<toolkit::M, Outcome> ApplicationConfig(wefta::WebContext& k) {
  std::string name = FirstPathSegment(k);
  toolkit::Value config;
  if (IsPlainFolderName(name) && name != "main") {
    std::string path = helper::JoinPath({helper::WorkingDirectory(), "apps", name, "conf", "app.conf"});
    std::error_code ec;
    if (std::filesystem::is_regular_file(path, ec)) config = toolkit::Value(helper::ReadConfigGivenPath(path));
  }
  if (!config.IsMap()) {
    toolkit::Error unknown("No application named \"" + name + "\" is configured on this server");
    toolkit::M answer;
    answer.Set("Error", toolkit::Value(unknown.Text()));
    return {toolkit::M::Nil(), {toolkit::Value(answer), unknown}};
  }
  return {config.AsM(), {toolkit::Value(), toolkit::Error()}};
}

// A date "YYYY-MM-DD" at midnight UTC; false when the text is no such date.
bool ParseDay(const std::string& text, toolkit::Time* out) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (text[i] < '0' || text[i] > '9') return false;
  int y = std::stoi(text.substr(0, 4)), m = std::stoi(text.substr(5, 2)), d = std::stoi(text.substr(8, 2));
  if (!toolkit::IsValidDate(y, m, d)) return false;
  *out = toolkit::Time::Date(y, m, d);
  return true;
}

bool IsObjectId(const toolkit::Value& v) { return v.GetSpecial() == toolkit::Special::ObjectId; }

// The administrator check; for a refusal no value and the refusal.
Outcome Refusal(const BaseController& base, wefta::WebContext& k) {
  if (auto err = base.CheckAdministrator(k)) return {toolkit::Value(), err};
  return {toolkit::Value(), toolkit::Error()};
}

}  // namespace

toolkit::Error RemoveInitiativeTracker(const dalven::ConnectionPtr& conn, const toolkit::M& row) {
  std::string name = row.GetString("InitiativeName");
  auto open = [&] { return dalven::And(dalven::Eq("InitiativeName", name), dalven::Eq("IsRemoved", false)); };
  std::vector<toolkit::M> rows;
  {
    auto [cur, err] = conn->NewQuery()->From("InitiativeTracker")->Where(open())->Cursor();
    if (err) return err;
    if (auto ferr = cur->Fetch(&rows, 0, true)) return ferr;
  }
  if (rows.empty()) return toolkit::Error();
  toolkit::Value id = rows.front().Get("_id");
  toolkit::M set;
  set.Set("RemovedBy", toolkit::Value(row.GetString("RemovedBy")));
  set.Set("RemovedOn", toolkit::Value(toolkit::Time::NowUTC()));
  set.Set("IsRemoved", toolkit::Value(true));
  if (auto err = conn->NewQuery()
                     ->From("InitiativeTracker")
                     ->Where(dalven::Eq("_id", id))
                     ->Update()
                     ->Exec(toolkit::M{{"data", toolkit::Value(set)}}))
    return err;
  if (rows.size() == 1) return toolkit::Error();
  return conn->NewQuery()
      ->From("InitiativeTracker")
      ->Where(dalven::And(open(), dalven::Ne("_id", id)))
      ->Delete()
      ->Exec();
}

std::pair<toolkit::Value, toolkit::Error> DashboardController::GetRest(wefta::WebContext& k) {
  return AvoidPanic([&]() -> Outcome {
    k.Config.OutputType = wefta::OutputHTML;
    if (auto refused = Refusal(*this, k); refused.second) return refused;
    if (k.Request && !k.Request->Body.empty()) {
      auto [body, jerr] = toolkit::ParseJson(k.Request->Body);
      if (!jerr && body.IsString()) std::cout << body.Str() << std::endl;
    }
    auto [config, outcome] = ApplicationConfig(k);
    if (outcome.second) return outcome;
    auto [conn, cerr] = helper::SetConnectionGivenConfig(config);
    if (cerr) return {toolkit::Value(), cerr};
    ConnectionCloser closer{conn};
    std::vector<toolkit::M> rows;
    auto [cur, err] = conn->NewQuery()->From("InitiativeTracker")->Where(dalven::Contains("InitiativeName", k.Query("param")))->Cursor();
    if (err) return {toolkit::Value(), err};
    if (auto ferr = cur->Fetch(&rows, 0, true)) return {toolkit::Value(), ferr};
    return {toolkit::Value(rows), toolkit::Error()};
  }, Outcome{toolkit::Value(), toolkit::Error("The tracking rows could not be read")});
}

std::pair<toolkit::Value, toolkit::Error> DashboardController::ClearDuplicateInitiative(wefta::WebContext& k) {
  return AvoidPanic([&]() -> Outcome {
    k.Config.OutputType = wefta::OutputHTML;
    if (!k.Request || k.Request->Method != "POST")
      return {toolkit::Value(), toolkit::Error("Duplicates are cleared by a POST request only")};
    if (auto refused = Refusal(*this, k); refused.second) return refused;
    std::string name = k.Form("Name");
    std::string lastUpdate = k.Form("LastUpdate");

    auto [config, outcome] = ApplicationConfig(k);
    if (outcome.second) return outcome;

    toolkit::M answer;
    dalven::Filters filters;
    if (!name.empty()) {
      filters.push_back(dalven::Contains("ProgramName", name));
      answer.Set("Initiative Name", toolkit::Value(name));
    }
    std::cout << lastUpdate << std::endl;
    if (!lastUpdate.empty()) {
      toolkit::Time since;
      if (!ParseDay(lastUpdate, &since))
        return {toolkit::Value(), toolkit::Error("LastUpdate " + toolkit::Quote(lastUpdate) + " is no date YYYY-MM-DD")};
      filters.push_back(dalven::Gte("updated_date", toolkit::Value(since)));
      answer.Set("Last Updated Date Greater Or Equal Than ", toolkit::Value(since));
    }

    auto [conn, cerr] = helper::SetConnectionGivenConfig(config);
    if (cerr) return {toolkit::Value(), cerr};
    ConnectionCloser closer{conn};
    std::vector<toolkit::M> rows;
    {
      auto q = conn->NewQuery()->From("Initiative")->Select("ProgramName", "updated_date", "_id");
      if (!filters.empty()) q = q->Where(dalven::And(filters));
      auto [cur, err] = q->Cursor();
      if (err) return {toolkit::Value(), err};
      if (auto ferr = cur->Fetch(&rows, 0, true)) return {toolkit::Value(), ferr};
    }

    int64_t removed = 0;
    std::string previous;
    bool first = true;
    for (const auto& row : rows) {
      std::string program = row.GetString("ProgramName");
      toolkit::Value id = row.Get("_id");
      // Records without a programme name, or without an object id, are never taken for repeats.
      bool repeat = !first && !program.empty() && program == previous && IsObjectId(id);
      first = false;
      previous = program;
      if (!repeat) continue;
      if (auto err = conn->NewQuery()->From("Initiative")->Where(dalven::Eq("_id", id))->Delete()->Exec())
        return {toolkit::Value(), err};
      toolkit::M tracker;
      tracker.Set("RemovedBy", toolkit::Value(kRemovedBy));
      tracker.Set("InitiativeName", toolkit::Value(program));
      if (auto err = RemoveInitiativeTracker(conn, tracker)) return {toolkit::Value(), err};
      ++removed;
    }
    answer.Set("Status", toolkit::Value(toolkit::Sprintf("%v %v %v", "Done | ", removed, " Data Deleted")));
    answer.Set("Data Count ", toolkit::Value(static_cast<int64_t>(rows.size())));
    return {toolkit::Value(answer), toolkit::Error()};
  }, Outcome{toolkit::Value(), toolkit::Error("The duplicates could not be cleared")});
}

}  // namespace portal
