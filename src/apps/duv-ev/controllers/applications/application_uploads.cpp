// The logo and icon uploads of ApplicationController and the move of tag icons out of "tmp".
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "apps/duv-ev/controllers/applications/app_setup_support.h"
#include "apps/duv-ev/controllers/applications/application_controller.h"
#include "apps/duv-ev/controllers/base/standard_log.h"
#include "apps/duv-ev/controllers/base/store_reads.h"
#include "apps/duv-ev/helper/upload.h"
#include "apps/duv-ev/models/modules.h"
#include "toolkit/image.h"
#include "toolkit/m.h"
#include "toolkit/random.h"
#include "toolkit/result.h"
#include "wefta/multipart.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace duvev::controllers {

namespace {

using toolkit::Error;
using toolkit::M;
using toolkit::Value;

// Check gathers at most this many bytes before it decides.
constexpr size_t kSniffBytes = toolkit::kSniffBytes;

// Whether the first bytes are those of an accepted image: PNG, JPEG, GIF, WebP, BMP or ICO.
bool IsAcceptedImage(const std::string& head) {
  // The decision rests on the content alone; the file's extension plays no part in it.
  switch (toolkit::SniffFormat(head)) {
    case toolkit::ContentFormat::PNG:
    case toolkit::ContentFormat::JPEG:
    case toolkit::ContentFormat::GIF:
    case toolkit::ContentFormat::WebP:
    case toolkit::ContentFormat::BMP:
    case toolkit::ContentFormat::ICO: return true;
    default: return false;
  }
}

// An upload's content, refused unless it is an accepted image of at most `limit` bytes. The check of
// the first bytes comes before anything is handed over, so a refused file is never written.
class ImageSource : public helper::UploadSource {
 public:
  ImageSource(const wefta::FileHeader& file, int64_t limit) : file_(file), limit_(limit) {}
  ~ImageSource() override {
    if (fd_ >= 0) ::close(fd_);
  }

  // Reads the first bytes and checks them; the error that refuses the file, or success.
  Error Check() {
    // Refuses by the stated size before anything is opened. Raw counts the bytes really read as
    // well, so the limit also holds when the content is longer than stated.
    if (file_.Size > limit_) return TooLarge();
    // One read may give fewer bytes than asked for, so this repeats until the head is full or the
    // content ends. A file shorter than the head is judged by the bytes it has.
    while (head_.size() < kSniffBytes) {
      char buf[kSniffBytes];
      auto [got, err] = Raw(buf, kSniffBytes - head_.size());
      if (err) return err;
      if (got == 0) break;
      head_.append(buf, got);
    }
    if (!IsAcceptedImage(head_))
      return Error("the file " + appsetup::LastElement(file_.Filename) +
                   " is not an accepted image (PNG, JPEG, GIF, WebP, BMP or ICO)");
    return Error();
  }

  // Check has already consumed the first bytes, so they are handed out again from head_ before
  // reading goes on. With a head of 500 bytes and n = 200 the calls give 200, 200 and 100 bytes,
  // and the next one continues in the source. Check has to run first: without it head_ is empty
  // and the content goes out unexamined.
  std::pair<size_t, Error> Read(char* buf, size_t n) override {
    if (headOffset_ < head_.size()) {
      size_t take = std::min(n, head_.size() - headOffset_);
      std::memcpy(buf, head_.data() + headOffset_, take);
      headOffset_ += take;
      return {take, Error()};
    }
    auto [got, err] = Raw(buf, n);
    if (err) return {0, err};
    return {got, Error()};
  }

 private:
  Error TooLarge() const {
    return Error("the file " + appsetup::LastElement(file_.Filename) + " is larger than " + std::to_string(limit_) +
                 " bytes");
  }
  // Reads the next piece from disk or from memory, opening or loading the content on the first
  // call. The position lives in the descriptor or in offset_, so calls continue where the last one
  // stopped. Zero bytes without an error means the end.
  std::pair<size_t, Error> Raw(char* buf, size_t n) {
    size_t got = 0;
    if (file_.OnDisk()) {
      if (fd_ < 0) {
        fd_ = ::open(file_.DiskPath().c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0) return {0, Error(std::string("open uploaded content: ") + std::strerror(errno))};
      }
      ssize_t r;
      do {
        // A signal can interrupt the read before any byte arrives; that is no failure, and the
        // read is simply repeated.
        r = ::read(fd_, buf, n);
      } while (r < 0 && errno == EINTR);
      if (r < 0) return {0, Error(std::string("read uploaded content: ") + std::strerror(errno))};
      got = static_cast<size_t>(r);
    } else {
      if (!loaded_) {
        // Fetched once and kept, because later calls go on from offset_ in the same text.
        auto [content, err] = file_.Content();
        if (err) return {0, err};
        memory_ = std::move(content);
        loaded_ = true;
      }
      // The subtraction cannot wrap: offset_ grows only by what this line allows, so it never
      // passes the size. At the end it gives 0, which callers take as the end of the content.
      got = std::min(n, memory_.size() - offset_);
      std::memcpy(buf, memory_.data() + offset_, got);
      offset_ += got;
    }
    // The head counts too, since Check reads through here, but replaying it from head_ does not
    // count it again. With a limit of 10, ten bytes pass and the eleventh fails; the count
    // returned is then 0, so what already lies in buf is not to be used.
    total_ += static_cast<int64_t>(got);
    if (total_ > limit_) return {0, TooLarge()};
    return {got, Error()};
  }

  // Held by reference, so the file header has to outlive this object. StoreImage meets that by
  // keeping the source as a local variable.
  const wefta::FileHeader& file_;
  int64_t limit_;
  int fd_ = -1;
  bool loaded_ = false;
  std::string memory_;
  size_t offset_ = 0;
  int64_t total_ = 0;
  std::string head_;
  size_t headOffset_ = 0;
};

// Stores one uploaded image as `folder` + "/" + `prefix` + the client's name reduced to its last path
// element; gives the stored name.
std::pair<std::string, Error> StoreImage(const wefta::FileHeader& file, const std::string& folder,
                                         const std::string& prefix) {
  // The name is settled before the content is opened, so a file whose name is refused is never
  // read.
  auto [sent, nerr] = helper::UploadFileName(file.Filename);
  if (nerr) return {"", nerr};
  // The limit is fetched for each file, so a change through SetUploadLimit applies from the next
  // file on and not in the middle of one.
  ImageSource source(file, ApplicationController::UploadLimit());
  if (auto err = source.Check()) return {"", err};
  std::string name = prefix + sent;
  if (auto err = helper::WriteUploadedFile(source, folder, name)) return {"", err};
  return {name, Error()};
}

// The first value of a form field; "" when the field is missing.
std::string First(const wefta::MultipartResult& form, const std::string& key, bool* present = nullptr) {
  // A field without values counts as missing. A missing field and one sent empty both give "", and
  // only `present` tells them apart.
  auto it = form.Values.find(key);
  bool has = it != form.Values.end() && !it->second.empty();
  if (present) *present = has;
  return has ? it->second.front() : std::string();
}

// Looks at the entry itself, so a symbolic link without a target counts as existing. This fits the
// rename that follows, which moves the link and not what it points to.
bool FileExists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

Value ApplicationController::UploadApplicationLogo(wefta::WebContext& k) {
  return AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k, GateAnswer::Result);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    if (!Base->IsRoot(k)) return NokResult("Only an administrator may change hosted applications");
    wefta::MultipartResult form = k.GetPayloadMultipart();
    if (form.Err) return NokResult(form.Err.Text());
    std::string last;
    // Only the first file of each form field is taken. When several fields carry files, each is
    // stored but the answer names the last; a failure ends the loop and leaves those stored before
    // it in "tmp".
    for (const auto& [field, files] : form.Files) {
      if (files.empty() || !files.front()) continue;
      auto [name, err] = StoreImage(*files.front(), Base->UploadPath + "/tmp", toolkit::RandomString(32) + "-AppLogo-");
      if (err) return NokResult(Base->UserMessage(err.Text()));
      // Save recognises a fresh logo by this "tmp/" prefix, so the two have to stay in step.
      last = "tmp/" + name;
    }
    return OkResult(Value(last));
  });
}

Value ApplicationController::UploadPageIcon(wefta::WebContext& k) {
  return AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k, GateAnswer::Result);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    if (!Base->IsRoot(k)) return NokResult("Only an administrator may change hosted applications");
    wefta::MultipartResult form = k.GetPayloadMultipart();
    const std::string id = First(form, "id");
    const std::string path = First(form, "path");
    if (form.Err || id.empty() || path.empty()) return NokResult("Parameter id and path are undefined");
    PageModel pageList;
    if (auto err = Base->Ctx->GetById(pageList, Value(id))) return NokResult(Base->UserMessage(err.Text()));
    // The iterator points into pageList, so the icon set through it below is part of what is
    // saved. The path has to match exactly, and an unknown page is refused before any file is
    // stored.
    auto entry = std::find_if(pageList.PageList.begin(), pageList.PageList.end(),
                              [&](const PageContent& p) { return p.Path == path; });
    if (entry == pageList.PageList.end()) return NokResult("The page list of " + id + " has no page " + path);
    std::string last;
    for (const auto& [field, files] : form.Files) {
      if (files.empty() || !files.front()) continue;
      // Stored directly in the upload folder and not in "tmp", because the page list that names
      // the icon is saved in this same request.
      auto [name, err] = StoreImage(*files.front(), Base->UploadPath, toolkit::RandomString(32) + "--");
      if (err) return NokResult(Base->UserMessage(err.Text()));
      // Remembered before it is overwritten, as its file may go only once the save has worked.
      // With two files A and B, A is saved first, then B is saved with A as its previous icon, and
      // A's file is removed; only B remains.
      std::string previous = entry->Icon;
      entry->Icon = name;
      pageList.Updated_By = Base->GetCurrentUser(k);
      pageList.Updated_Date = appsetup::Now();
      Error serr = appsetup::WriteFaultFor("ss_pages", Value(pageList));
      if (!serr) serr = Base->Ctx->Save(pageList);
      if (serr) {
        // The stored page list still names the earlier icon, so the new file is taken away again
        // and the earlier one is kept.
        std::remove((Base->UploadPath + "/" + name).c_str());
        return NokResult(Base->UserMessage(serr.Text()));
      }
      // The page list no longer names the previous icon: its file goes, whatever the outcome.
      if (appsetup::IsPlainFileName(previous) && previous != name) std::remove((Base->UploadPath + "/" + previous).c_str());
      last = name;
    }
    return OkResult(Value(last));
  });
}

Value ApplicationController::UploadTagIcon(wefta::WebContext& k) {
  return AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k, GateAnswer::Result);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    if (!Base->IsRoot(k)) return NokResult("Only an administrator may change hosted applications");
    wefta::MultipartResult form = k.GetPayloadMultipart();
    const std::string mode = First(form, "mode");
    // Both modes do the same here, and other modes skip this part. What sets them apart is whether
    // a new file comes along: without one the loop below stores nothing and the answer is "".
    if (mode == "delete" || mode == "update") {
      bool hasTemporary = false;
      const std::string isTemporary = First(form, "isTemporary", &hasTemporary);
      if (!hasTemporary) return NokResult("Parameter isTemporary is undefined");
      const std::string oldFilename = First(form, "oldFilename");
      // Only an icon still waiting in "tmp" is removed. One that has already been moved to the
      // upload folder is left alone.
      if (isTemporary == "true" && !oldFilename.empty()) {
        // "tmp/a.png" and "a.png" both come down to "a.png", which is then looked for in "tmp"
        // only.
        const std::string old = appsetup::LastElement(oldFilename);
        if (!appsetup::IsPlainFileName(old)) return NokResult("oldFilename " + oldFilename + " is not a file name");
        const std::string target = Base->UploadPath + "/tmp/" + old;
        if (::unlink(target.c_str()) != 0) {
          // Copied at once, because building the text and logging may change errno before the
          // answer is made.
          const int err = errno;
          StandardLog("# UploadTagIcon: remove " + target + ": " + std::strerror(err));
          return NokResult("the earlier icon " + old + " could not be removed: " + std::strerror(err));
        }
      }
    }
    if (form.Err) return NokResult(form.Err.Text());
    std::string last;
    for (const auto& [field, files] : form.Files) {
      if (files.empty() || !files.front()) continue;
      auto [name, err] = StoreImage(*files.front(), Base->UploadPath + "/tmp", toolkit::RandomString(32) + "--");
      if (err) return NokResult(Base->UserMessage(err.Text()));
      // Given without "tmp/", unlike the logo: moveInitiativeTagIcons expects a bare name and adds
      // the folder itself.
      last = name;
    }
    return OkResult(Value(last));
  });
}

Error ApplicationController::moveInitiativeTagIcons(const std::vector<InitiativeTagModel>& newInitiativeTags,
                                                    const std::vector<ConfigGeneralModel>& newConfigGeneral) {
  // An icon that is not in "tmp" counts as done. When an application is saved again, its icons
  // were moved by an earlier save and are found only in the upload folder, and that must not fail.
  // Names that are not plain file names are passed over in the same way.
  auto move = [&](const std::string& icon) -> Error {
    if (!appsetup::IsPlainFileName(icon)) return Error();
    const std::string from = Base->UploadPath + "/tmp/" + icon;
    if (!FileExists(from)) return Error();
    const std::string to = Base->UploadPath + "/" + icon;
    // The icon keeps its name, so the definition that refers to it needs no change after the move.
    if (std::rename(from.c_str(), to.c_str()) != 0) {
      const int err = errno;
      StandardLog("# moveInitiativeTagIcons: rename " + from + " to " + to + ": " + std::strerror(err));
      return Error("the icon " + icon + " could not be put in place: " + std::strerror(err));
    }
    return Error();
  };
  for (const auto& tag : newInitiativeTags)
    if (!tag.Icon.empty())
      if (auto err = move(tag.Icon)) return err;
  for (const auto& item : newConfigGeneral)
    for (const auto& option : item.List)
      if (!option.Icon.empty())
        if (auto err = move(option.Icon)) return err;
  return Error();
}

}  // namespace duvev::controllers
