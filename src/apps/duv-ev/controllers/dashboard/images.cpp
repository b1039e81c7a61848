// The dashboard's pictures: files in the application's "imageupload" folder, one record each in the
// application's "ImageDashboard" collection.
#include <algorithm>
#include <condition_variable>
#include <exception>
#include <functional>
#include <iostream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "apps/duv-ev/controllers/applications/application_controller.h"
#include "apps/duv-ev/controllers/base/avoid_panic.h"
#include "apps/duv-ev/controllers/dashboard/dashboard_controller.h"
#include "apps/duv-ev/controllers/base/store_reads.h"
#include "apps/duv-ev/helper/folders.h"
#include "apps/duv-ev/helper/upload.h"
#include "apps/duv-ev/models/dashboard.h"
#include "apps/shared/rights.h"
#include "dalven/filter.h"
#include "toolkit/image.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "toolkit/record.h"
#include "wefta/multipart.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace duvev::controllers {

namespace {

using toolkit::Error;
using toolkit::M;
using toolkit::Value;

struct ImageListPayload {
  std::string Key;
};
PXQ_RECORD(controllers, ImageListPayload, (Key))

struct ImageUpdatePayload {
  std::string Key;
  ImageDashboardModel Data;
};
PXQ_RECORD(controllers, ImageUpdatePayload, (Key)(Data))

struct ImageRemovePayload {
  std::string Key;
  std::string ID;
};
PXQ_RECORD(controllers, ImageRemovePayload, (Key)(ID))

// The content check of the form's pictures (read, recognised by content, decoded in full: a picture broken
// anywhere is refused) runs on two worker threads ahead of the upload loop, so that decoding overlaps the
// loop's synced writes. The workers stay at most kImageCheckAhead pictures ahead of the picture the loop
// has taken, so a request that stops early wastes little work; the loop takes each outcome in its own
// order and answers exactly as when it checked the picture itself. Only the outcome is kept: the loop
// stores each picture from the form's own file.
constexpr size_t kImageCheckAhead = 4;

class ImagePictureChecks {
 public:
  struct Outcome {
    Error readErr;        // the content could not be read: answered as a failure ResultInfo
    std::string refusal;  // not an accepted, whole picture: the text of the refusal
  };

  ImagePictureChecks(std::vector<const wefta::FileHeader*> files, int64_t limit)
      : files_(std::move(files)), limit_(limit), out_(files_.size()), ready_(files_.size(), false) {
    const size_t workers = std::min<size_t>(2, files_.size());
    for (size_t w = 0; w < workers; ++w) workers_.emplace_back([this] { Work(); });
  }
  ~ImagePictureChecks() {
    {
      std::lock_guard<std::mutex> lock(mu_);
      stop_ = true;
    }
    cv_.notify_all();
    for (auto& t : workers_) t.join();
  }
  ImagePictureChecks(const ImagePictureChecks&) = delete;
  ImagePictureChecks& operator=(const ImagePictureChecks&) = delete;

  // The outcome of picture i (i below the number of files given); waits for it.
  Outcome Take(size_t i) {
    std::unique_lock<std::mutex> lock(mu_);
    cv_.wait(lock, [&] { return ready_[i]; });
    Outcome o = std::move(out_[i]);
    out_[i] = Outcome{};
    taken_ = std::max(taken_, i + 1);
    lock.unlock();
    cv_.notify_all();
    return o;
  }

 private:
  void Work() {
    for (;;) {
      size_t i;
      {
        std::unique_lock<std::mutex> lock(mu_);
        cv_.wait(lock, [&] { return stop_ || next_ >= files_.size() || next_ < taken_ + kImageCheckAhead; });
        if (stop_ || next_ >= files_.size()) return;
        i = next_++;
      }
      Outcome o = Check(files_[i]);
      {
        std::lock_guard<std::mutex> lock(mu_);
        out_[i] = std::move(o);
        ready_[i] = true;
      }
      cv_.notify_all();
    }
  }

  Outcome Check(const wefta::FileHeader* file) const {
    Outcome o;
    // A file the loop refuses by its announced size is never read here.
    if (file->Size > limit_) return o;
    try {
      auto [bytes, rerr] = file->Content();
      if (rerr) {
        o.readErr = rerr;
        return o;
      }
      if (static_cast<int64_t>(bytes.size()) > limit_) {
        o.refusal = "the file is larger than " + std::to_string(limit_) + " bytes";
        return o;
      }
      switch (toolkit::SniffFormat(bytes)) {
        case toolkit::ContentFormat::PNG:
        case toolkit::ContentFormat::JPEG:
        case toolkit::ContentFormat::GIF:
        case toolkit::ContentFormat::BMP: break;
        default:
          o.refusal = "the file is not an accepted image (PNG, JPEG, GIF or BMP)";
          return o;
      }
      if (auto [img, derr] = toolkit::DecodeImage(bytes); derr) {
        o.refusal = derr.Text();
        return o;
      }
    } catch (const std::exception& e) {
      o = Outcome{};
      o.refusal = std::string("the picture could not be checked: ") + e.what();
    }
    return o;
  }

  const std::vector<const wefta::FileHeader*> files_;
  const int64_t limit_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<Outcome> out_;
  std::vector<bool> ready_;
  size_t next_ = 0;   // the next picture a worker checks
  size_t taken_ = 0;  // pictures the loop has taken
  bool stop_ = false;
  std::vector<std::thread> workers_;
};

bool ImageFlag(const std::string& text) {
  return text == "1" || text == "t" || text == "T" || text == "TRUE" || text == "true" || text == "True";
}

std::vector<std::string> ImageSplitAll(const std::string& text, const std::string& sep) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    size_t at = text.find(sep, start);
    if (at == std::string::npos) break;
    out.push_back(text.substr(start, at - start));
    start = at + sep.size();
  }
  out.push_back(text.substr(start));
  return out;
}

// A whole number of a text, rounded to the nearest; 0 for a text that is no number.
int ImageRoundedNumber(const std::string& text) {
  try {
    size_t used = 0;
    double v = std::stod(text, &used);
    while (used < text.size() && (text[used] == ' ' || text[used] == '\t')) ++used;
    if (used != text.size()) return 0;
    return static_cast<int>(v < 0 ? v - 0.5 : v + 0.5);
  } catch (...) {
    return 0;
  }
}

// Whether a name or type may name a file inside the image folder.
bool ImageSafeNamePart(const std::string& text) {
  if (text.find('/') != std::string::npos || text.find('\\') != std::string::npos ||
      text.find("..") != std::string::npos)
    return false;
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7f) return false;
  return true;
}

bool ImageAcceptedType(std::string type) {
  std::transform(type.begin(), type.end(), type.begin(), [](unsigned char c) { return std::tolower(c); });
  return type == "png" || type == "jpg" || type == "jpeg" || type == "gif" || type == "bmp";
}

std::string ImageFormValue(const wefta::MultipartResult& form, const std::string& key) {
  auto it = form.Values.find(key);
  return it == form.Values.end() || it->second.empty() ? std::string() : it->second.front();
}

std::string ImageFolder(const std::string& uploadPath, const std::string& appID) {
  std::string joined = uploadPath + "/" + appID + "/imageupload";
  std::string out;
  for (char c : joined)
    if (!(c == '/' && !out.empty() && out.back() == '/')) out += c;
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

std::string ImageSessionUser(wefta::WebContext& k) {
  Value v = k.Session("username");
  return v.IsString() ? v.Str() : std::string();
}

}  // namespace

bool ImageSort::Less(size_t i, size_t j) const { return Items[i].FileName < Items[j].FileName; }
void ImageSort::Swap(size_t i, size_t j) { std::swap(Items[i], Items[j]); }

std::pair<Error, std::vector<ImageDashboardModel>> DashboardController::ImageChecker(const std::string& filename,
                                                                                     const std::string& Key) const {
  auto [conn, cerr] = Base->PrepareConnection();
  if (cerr) return {cerr, {}};
  ConnectionCloser closer{conn};
  std::vector<ImageDashboardModel> rows;
  auto q = conn->NewQuery()->From(Base->AppTableName(Key, "ImageDashboard"))->Where({dalven::Eq("filename", filename)});
  if (Error err = ReadAll(q, &rows)) return {err, {}};
  return {Error(), rows};
}

Value DashboardController::UploadImage(wefta::WebContext& k) {
  return AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto gate = Base->RequireRight(k, "DASHBOARDMANAGEMENT", Right::Upload);
    if (!gate) return gate.Answer;
    auto failed = [&](const std::string& text) { return Value(Base->SetResultInfo(true, text, {})); };
    auto writeFailed = [&](const std::string& text) {
      std::cout << text << std::endl;
      std::cout << "ERROR! " << text << std::endl;
      return Value(M{{"success", false}, {"data", Value()}, {"message", text}});
    };

    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr) return Value(Base->ErrorResultInfo(cerr.Text()));
    ConnectionCloser closer{conn};
    wefta::MultipartResult form = k.GetPayloadMultipart();
    if (form.Err) return failed(form.Err.Text());
    const std::string Key = Base->PageKey(k).value_or("");
    auto [table, terr] = Base->AppTableNameForWrite(Key, "ImageDashboard");
    if (terr) return failed(terr.Text());
    const std::string folder = ImageFolder(Base->UploadPath, Base->Open(Key).first);

    int total = ImageRoundedNumber(ImageFormValue(form, "TotalFile"));
    // The pictures the loop can reach: up to the first number without a file.
    std::vector<const wefta::FileHeader*> pictures;
    for (int i = 0; i < total; ++i) {
      auto files = form.Files.find("UploadFile-" + std::to_string(i));
      if (files == form.Files.end() || files->second.empty() || !files->second.front()) break;
      pictures.push_back(files->second.front().get());
    }
    ImagePictureChecks checks(pictures, ApplicationController::UploadLimit());
    // The records of the names the loop can reach (up to the first number without a file), read in one
    // query: for each name what ImageChecker gives.
    std::map<std::string, std::vector<ImageDashboardModel>> byName;
    const size_t reach = total > 0 ? std::min(static_cast<size_t>(total), pictures.size() + 1) : 0;
    if (reach > 0) {
      toolkit::List names;
      for (size_t i = 0; i < reach; ++i) names.push_back(Value(ImageFormValue(form, "Name-" + std::to_string(i))));
      std::vector<ImageDashboardModel> rows;
      auto q = conn->NewQuery()->From(Base->AppTableName(Key, "ImageDashboard"))->Where({dalven::InList("filename", names)});
      if (Error err = ReadAll(q, &rows)) return failed(err.Text());
      for (auto& r : rows) byName[r.FileName].push_back(std::move(r));
    }
    // The records of the pictures stored so far, saved together in one write when the loop ends or stops
    // (a record is saved only after its file is on disk). Until then the loop counts them as stored: a
    // later picture of the same name finds them as it would find saved records.
    std::vector<ImageDashboardModel> pending;
    auto savePending = [&]() -> Error {
      if (pending.empty()) return Error();
      toolkit::List rows;
      rows.reserve(pending.size());
      for (auto& r : pending) rows.push_back(Value(&r));
      auto q = conn->NewQuery()->From(table)->Insert()->SetConfig("multiexec", true);
      Error serr = q->Exec(M{{"data", Value(rows)}});
      q->Close();
      pending.clear();
      return serr;
    };
    // Every answer of the loop is given once the records of the pictures before it are saved; a failed save
    // is answered in place of what the loop would answer.
    auto after = [&](Value answer) -> Value {
      if (Error serr = savePending()) return failed(serr.Text());
      return answer;
    };
    // A failure thrown inside the loop still leaves the pictures stored before it with their records.
    struct ImageSaveOnThrow {
      std::function<Error()> save;
      int entered = std::uncaught_exceptions();
      ~ImageSaveOnThrow() {
        if (std::uncaught_exceptions() <= entered) return;
        try {
          (void)save();
        } catch (...) {
        }
      }
    } onThrow{savePending};
    for (int i = 0; i < total; ++i) {
      const std::string n = std::to_string(i);
      const std::string name = ImageFormValue(form, "Name-" + n);
      std::vector<ImageDashboardModel> same;
      if (auto known = byName.find(name); known != byName.end()) same = known->second;
      for (const auto& r : pending)
        if (r.FileName == name) same.push_back(r);
      auto files = form.Files.find("UploadFile-" + n);
      if (files == form.Files.end() || files->second.empty() || !files->second.front())
        return after(failed("http: no such file"));
      const wefta::FileHeader& file = *files->second.front();
      const std::string uploadName = file.Filename;
      const bool active = ImageFlag(ImageFormValue(form, "IsActive-" + n));
      const std::vector<std::string> assigned = ImageSplitAll(ImageFormValue(form, "AssignedTo-" + n), ",");
      const std::string type = ImageFormValue(form, "FileType-" + n);

      ImageSort retained;
      for (auto& r : same)
        if (r.FileName.find(uploadName) != std::string::npos) retained.Items.push_back(r);
      int existCount = retained.Items.empty() ? 0 : 1;
      std::sort(retained.Items.begin(), retained.Items.end(),
                [](const ImageDashboardModel& a, const ImageDashboardModel& b) { return a.FileName > b.FileName; });
      if (!retained.Items.empty() && retained.Items.front().FileName.find(" - ") != std::string::npos) {
        const std::string& first = retained.Items.front().FileName;
        auto pieces = ImageSplitAll(first, "+");
        // Without a "+" the number is the part ahead of the first " - ".
        const std::string& numbered = pieces.size() > 1 ? pieces[1] : pieces[0];
        existCount = ImageRoundedNumber(numbered.substr(0, numbered.find(" - "))) + 1;
      }

      if (name.empty() || !ImageSafeNamePart(name) || !ImageSafeNamePart(type))
        return after(writeFailed("invalid file name"));
      if (!ImageAcceptedType(type))
        return after(writeFailed("the file type " + type + " is not an accepted image type"));
      if (file.Size > ApplicationController::UploadLimit())
        return after(writeFailed("the file is larger than " + std::to_string(ApplicationController::UploadLimit()) +
                                 " bytes"));
      ImagePictureChecks::Outcome checked = checks.Take(static_cast<size_t>(i));
      if (checked.readErr) return after(failed(checked.readErr.Text()));
      if (!checked.refusal.empty()) return after(writeFailed(checked.refusal));

      helper::PrepareDirectory(folder);
      // Never replaces another picture's file: a taken name steps the number up.
      for (;;) {
        const std::string stored =
            (existCount > 0 ? std::to_string(existCount) + " - " : std::string()) + name + "." + type;
        Error werr = helper::WriteFormFileExclusive(file, folder, stored);
        if (!werr) break;
        if (!helper::IsUploadNameTaken(werr)) return after(writeFailed(werr.Text()));
        ++existCount;
      }

      ImageDashboardModel& record = pending.emplace_back();
      record.Id = toolkit::ObjectId::New();
      record.FileName = name;
      record.AssignedTo = assigned;
      record.IsActive = active;
      record.FileType = type;
      record.Updated_Date = toolkit::Time::Now();
      record.Updated_By = ImageSessionUser(k);
    }
    return after(Value("Upload Sucess"));
  });
}

Value DashboardController::GetListImage(wefta::WebContext& k) {
  return AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    ImageListPayload payload;
    if (auto err = k.GetPayload(&payload)) return Value(Base->SetResultInfo(true, err.Text(), {}));
    const std::string table = Base->AppTableName(Base->PageKey(k).value_or(""), "ImageDashboard");
    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr) return Value(Base->ErrorResultInfo(cerr.Text()));
    ConnectionCloser closer{conn};
    std::vector<ImageDashboardModel> rows;
    if (Error err = ReadAll(conn->NewQuery()->From(table), &rows)) return Value(Base->ErrorResultInfo(err.Text()));
    toolkit::List list;
    for (auto& r : rows) list.push_back(Value(r));
    return Value(Base->SetResultInfo(false, "", Value(list)));
  });
}

Value DashboardController::UpdateImage(wefta::WebContext& k) {
  return AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto gate = Base->RequireRight(k, "DASHBOARDMANAGEMENT", Right::Update);
    if (!gate) return gate.Answer;
    ImageUpdatePayload payload;
    if (auto err = k.GetPayload(&payload)) return Value(Base->SetResultInfo(true, err.Text(), {}));
    auto [table, terr] = Base->AppTableNameForWrite(Base->PageKey(k).value_or(""), "ImageDashboard");
    if (terr) return Value(Base->ErrorResultInfo(terr.Text()));
    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr) return Value(Base->ErrorResultInfo(cerr.Text()));
    ConnectionCloser closer{conn};
    ImageDashboardModel record;
    if (Error err = ReadOne(conn, table, {dalven::Eq("_id", payload.Data.Id)}, &record))
      return Value(Base->ErrorResultInfo(err.Text()));
    record.FileName = payload.Data.FileName;
    record.AssignedTo = payload.Data.AssignedTo;
    record.IsActive = payload.Data.IsActive;
    record.Updated_Date = toolkit::Time::Now();
    record.Updated_By = ImageSessionUser(k);
    auto q = conn->NewQuery()->From(table)->Save()->SetConfig("multiexec", true);
    Error serr = q->Exec(M{{"data", Value(&record)}});
    q->Close();
    if (serr) return Value(Base->ErrorResultInfo(serr.Text()));
    return Value(Base->SetResultInfo(false, "", Value(record)));
  });
}

Value DashboardController::RemoveImage(wefta::WebContext& k) {
  return AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto gate = Base->RequireRight(k, "DASHBOARDMANAGEMENT", Right::Delete);
    if (!gate) return gate.Answer;
    ImageRemovePayload payload;
    if (auto err = k.GetPayload(&payload)) return Value(Base->SetResultInfo(true, err.Text(), {}));
    toolkit::ObjectId id;
    if (!toolkit::ObjectId::FromHex(payload.ID, &id)) {
      std::cout << "the id " << payload.ID << " is not 24 hexadecimal digits" << std::endl;
      return Value();
    }
    auto [table, terr] = Base->AppTableNameForWrite(Base->PageKey(k).value_or(""), "ImageDashboard");
    if (terr) return Value(Base->ErrorResultInfo(terr.Text()));
    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr) return Value(Base->ErrorResultInfo(cerr.Text()));
    ConnectionCloser closer{conn};
    auto q = conn->NewQuery()->From(table)->Where({dalven::Eq("_id", id)})->Delete();
    Error derr = q->Exec({});
    q->Close();
    if (derr) return Value(Base->ErrorResultInfo(derr.Text()));
    return Value(Base->SetResultInfo(false, "", Value(M{{"Key", payload.Key}, {"ID", payload.ID}})));
  });
}

}  // namespace duvev::controllers
