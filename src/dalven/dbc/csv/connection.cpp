#include "dalven/dbc/csv/connection.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "cast/cast.h"
#include "dalven/dbc/csv/filter_builder.h"
#include "dalven/dbc/csv/query.h"
#include "errorlib/errorlib.h"
#include "toolkit/text_case.h"

namespace dalven::dbc::csv {

namespace {

toolkit::Error ConnError(const std::string& operation, const std::string& message) {
  return errorlib::Error(kComponent, "Connection", operation, message);
}

FilePtr OpenFile(const std::string& path, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd < 0 ? nullptr : std::make_shared<File>(fd);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool AllDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!IsDigit(c)) return false;
  return true;
}

bool IsDateSep(char c) { return c == '.' || c == '/' || c == '-'; }

// A day (1 digit, or 00 to 31) or a month (1 digit, or 00 to 12) of the two date patterns.
bool IsDayPart(std::string_view s) {
  if (s.size() == 1) return IsDigit(s[0]);
  if (s.size() != 2 || !IsDigit(s[0]) || !IsDigit(s[1])) return false;
  return s[0] <= '2' || (s[0] == '3' && s[1] <= '1');
}
bool IsMonthPart(std::string_view s) {
  if (s.size() == 1) return IsDigit(s[0]);
  if (s.size() != 2 || !IsDigit(s[0]) || !IsDigit(s[1])) return false;
  return s[0] == '0' || (s[0] == '1' && s[1] <= '2');
}

// Splits a text into three parts at two date separators; false when it has not exactly that shape.
bool SplitDate(std::string_view s, std::string_view parts[3], char seps[2]) {
  size_t a = std::string_view::npos;
  for (size_t i = 0; i < s.size(); ++i)
    if (IsDateSep(s[i])) {
      a = i;
      break;
    }
  if (a == std::string_view::npos) return false;
  size_t b = std::string_view::npos;
  for (size_t i = a + 1; i < s.size(); ++i)
    if (IsDateSep(s[i])) {
      b = i;
      break;
    }
  if (b == std::string_view::npos) return false;
  for (size_t i = b + 1; i < s.size(); ++i)
    if (IsDateSep(s[i])) return false;
  parts[0] = s.substr(0, a);
  parts[1] = s.substr(a + 1, b - a - 1);
  parts[2] = s.substr(b + 1);
  seps[0] = s[a];
  seps[1] = s[b];
  return true;
}

// Day first (d.M.YYYY with any of the separators . / -): 1; year first: 2; neither: 0.
int DatePattern(std::string_view s, char seps[2]) {
  std::string_view p[3];
  if (!SplitDate(s, p, seps)) return 0;
  if (IsDayPart(p[0]) && IsMonthPart(p[1]) && p[2].size() == 4 && AllDigits(p[2])) return 1;
  if (p[0].size() == 4 && AllDigits(p[0]) && IsMonthPart(p[1]) && IsDayPart(p[2])) return 2;
  return 0;
}

// The type of one non-empty sample field.
HeaderColumn DetectType(const std::string& field, const std::string& dateFormat, HeaderColumn col) {
  col.dataType = "string";
  col.format.clear();
  char seps[2] = {0, 0};
  int pattern = DatePattern(field, seps);
  if (pattern == 0 && !dateFormat.empty()) {
    if (!cast::String2Date(field, dateFormat).IsZero()) {
      col.dataType = "date";
      col.format = dateFormat;
    }
  }
  std::string rest = field;
  size_t p = rest.find('.');
  bool removed = false;
  if (p != std::string::npos && p > 0) {
    rest.erase(p, 1);
    removed = true;
  }
  if (AllDigits(rest) && rest[0] != '0') {
    col.dataType = removed ? "float" : "int";
    col.format.clear();
  }
  if (pattern != 0) {
    col.dataType = "date";
    bool points = seps[0] == '.' && seps[1] == '.';
    bool hyphen = seps[0] == '-' || seps[1] == '-';
    if (pattern == 1)
      col.format = points ? "dd.MM.YYYY" : hyphen ? "dd-MM-YYYY" : "dd/MM/YYYY";
    else
      col.format = points ? "YYYY.MM.dd" : hyphen ? "YYYY-MM-dd" : "YYYY/MM/dd";
  }
  return col;
}

// The UTF-8 text of the code point (a column name of a file without header line).
std::string CodePointText(uint32_t cp) {
  std::string s;
  toolkit::AppendUtf8(cp, &s);
  return s;
}

std::string TextSetting(const toolkit::M& s, const char* key) {
  toolkit::Value v = s.Get(key, toolkit::Value(""));
  return v.IsString() ? v.Str() : std::string();
}

bool BoolSetting(const toolkit::M& s, const char* key) { return s.Get(key, toolkit::Value(false)).Bool(); }

// Makes a write durable before the copy replaces the data file.
bool SyncFile(const FilePtr& f) {
  int rc;
  do {
    rc = ::fsync(f->fd());
  } while (rc != 0 && errno == EINTR);
  return rc == 0;
}

void SyncDirectoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  if (FilePtr d = OpenFile(dir, O_RDONLY | O_DIRECTORY)) SyncFile(d);
}

}  // namespace

toolkit::M Connection::Settings() {
  ConnectionInfoPtr info = Info();
  if (!info || info->Settings.IsNil()) return toolkit::M();
  return info->Settings;
}

std::shared_ptr<Reader> Connection::NewReader(FilePtr file) {
  reader_ = std::make_shared<Reader>(std::move(file));
  SetReaderParam();
  return reader_;
}

std::shared_ptr<Writer> Connection::NewWriter(FilePtr file) {
  writer_ = std::make_shared<Writer>(std::move(file));
  std::string delim = TextSetting(Settings(), "delimiter");
  if (!delim.empty()) writer_->Comma = delim[0];
  return writer_;
}

std::string Connection::TempPath() {
  ConnectionInfoPtr info = Info();
  return (info ? info->Host : std::string()) + ".temp";
}

void Connection::SetReaderParam() {
  if (!reader_) return;
  toolkit::M s = Settings();
  std::string delim = TextSetting(s, "delimiter");
  if (!delim.empty()) reader_->Comma = delim[0];
  std::string comment = TextSetting(s, "comment");
  if (!comment.empty()) reader_->Comment = comment[0];
  int64_t fields = s.GetInt("fieldsperrecord");
  if (fields > 0) reader_->FieldsPerRecord = static_cast<int>(fields);
  if (BoolSetting(s, "lazyquotes")) reader_->LazyQuotes = true;
  if (BoolSetting(s, "trimleadingspace")) reader_->TrimLeadingSpace = true;
}

toolkit::Error Connection::Connect() {
  ConnectionInfoPtr info = Info();
  if (!info) return ConnError("Connect", "ConnectionInfo is not initialized");
  toolkit::M s = Settings();
  isUseHeader_ = BoolSetting(s, "useheader");
  bool newFile = BoolSetting(s, "newfile");
  setNewHeader_ = false;
  if (info->Host.empty()) return ConnError("Connect", "File is not initialized");
  CloseFile();
  writer_.reset();

  file_ = OpenFile(info->Host, O_RDONLY);
  if (!file_) {
    if (!newFile) return ConnError("Connect", "Cannot Open File " + info->Host);
    // Never truncates: a file that exists but cannot be read is left as it is.
    file_ = OpenFile(info->Host, O_RDWR | O_CREAT, 0666);
    if (!file_) return ConnError("Connect", "Cannot Create New File");
    NewWriter(file_);
    if (isUseHeader_) setNewHeader_ = true;
  }
  NewReader(file_);
  if (!setNewHeader_) SetHeaderData();

  isMapHeader_ = s.Has("mapheader");
  if (isMapHeader_) {
    SetHeaderSliceToolkitM(*s.Find("mapheader"));
    if (setNewHeader_ && !headerColumn_.empty()) {
      TypeOpenFile = 0;
      setNewHeader_ = false;
      if (!StartSessionWrite()) {
        std::vector<std::string> names;
        for (const auto& c : headerColumn_) names.push_back(c.name);
        writer_->Write(names);
        EndSessionWrite();
      }
    }
  }
  return {};
}

void Connection::CloseFile() {
  file_.reset();
  reader_.reset();
}

void Connection::Close() {
  bool held = file_ != nullptr;
  CloseFile();
  if (setNewHeader_ && held) {
    ConnectionInfoPtr info = Info();
    if (info && !info->Host.empty()) ::unlink(info->Host.c_str());
  }
}

void Connection::SetHeaderData() {
  std::vector<HeaderColumn> cols;
  std::vector<std::string> first;
  ReadResult r = reader_ ? reader_->Read(&first) : ReadResult{true, {}};
  if (r.ok()) {
    for (size_t i = 0; i < first.size(); ++i) {
      HeaderColumn c;
      c.name = isUseHeader_ ? first[i] : CodePointText(static_cast<uint32_t>(i));
      c.dataType = "string";
      cols.push_back(std::move(c));
    }
  }
  std::vector<std::string> sample;
  bool haveSample = false;
  if (r.ok()) {
    if (isUseHeader_) {
      ReadResult r2 = reader_->Read(&sample);
      haveSample = r2.ok();
    } else {
      sample = first;
      haveSample = true;
    }
  }
  if (haveSample) {
    std::string dateFormat = TextSetting(Settings(), "dateformat");
    for (size_t i = 0; i < cols.size() && i < sample.size(); ++i)
      if (!sample[i].empty()) cols[i] = DetectType(sample[i], dateFormat, cols[i]);
  }
  headerColumn_ = std::move(cols);

  // Put a fresh reader at the first data row.
  ConnectionInfoPtr info = Info();
  CloseFile();
  writer_.reset();
  file_ = info ? OpenFile(info->Host, O_RDONLY) : nullptr;
  if (!file_) return;
  NewReader(file_);
  if (isUseHeader_) {
    std::vector<std::string> drop;
    reader_->Read(&drop);
  }
}

void Connection::SetHeaderToolkitM(const toolkit::M& m) {
  headerColumn_.clear();
  if (m.IsNil()) return;
  for (const auto& e : m.Entries()) headerColumn_.push_back(HeaderColumn{e.key, "string", ""});
}

void Connection::SetHeaderSliceToolkitM(const toolkit::Value& list) {
  headerColumn_.clear();
  if (!list.IsList()) return;
  for (const auto& item : list.Items()) {
    HeaderColumn c;
    toolkit::Value v = item.IsPointer() ? item.Deref() : item;
    if (v.IsMap()) {
      toolkit::M m = v.AsM();
      if (!m.IsNil() && m.Len() > 0) {
        const auto& e = m.Entries().front();
        c.name = e.key;
        c.dataType = e.value.IsString() ? e.value.Str() : std::string();
      }
    }
    headerColumn_.push_back(std::move(c));
  }
}

toolkit::Error Connection::StartSessionWrite() {
  Close();
  ConnectionInfoPtr info = Info();
  if (!info) return ConnError("Connect", "ConnectionInfo is not initialized");
  writer_.reset();
  tempfile_.reset();
  file_ = OpenFile(info->Host, O_RDWR | O_APPEND);
  if (!file_) return ConnError("SessionWrite", "Cannot Open File " + info->Host);
  NewReader(file_);
  std::vector<std::string> header;
  if (isUseHeader_) {
    if (!reader_->Read(&header).ok()) header.clear();
  }
  if (TypeOpenFile == 1) {
    // The copy is made afresh: an earlier copy (or anything else at its path) is removed first, so the
    // copy is always a new regular file of this session.
    std::string temp = TempPath();
    ::unlink(temp.c_str());
    tempfile_ = OpenFile(temp, O_RDWR | O_CREAT | O_EXCL, 0666);
    if (!tempfile_) {
      CloseFile();
      return ConnError("SessionWrite", "Cannot Create File " + temp);
    }
    // The copy becomes the data file: it keeps the data file's permissions.
    struct stat st;
    if (::fstat(file_->fd(), &st) == 0) ::fchmod(tempfile_->fd(), st.st_mode & 07777);
    NewWriter(tempfile_);
    if (isUseHeader_ && !header.empty()) writer_->Write(header);
  } else {
    NewWriter(file_);
  }
  return {};
}

toolkit::Error Connection::EndSessionWrite() {
  Close();
  toolkit::Error writeFailure = writer_ ? writer_->Failure() : toolkit::Error();
  writer_.reset();
  toolkit::Error replaceErr;
  if (TypeOpenFile == 1 && tempfile_) {
    bool synced = SyncFile(tempfile_);
    tempfile_.reset();
    ConnectionInfoPtr info = Info();
    if (ExecOpr && info) {
      // Only a copy whose every write reached the disk replaces the data file; the rename is atomic.
      std::string temp = TempPath();
      if (writeFailure || !synced) {
        replaceErr = ConnError("SessionWrite", "Cannot Write File " + temp);
      } else if (::rename(temp.c_str(), info->Host.c_str()) != 0) {
        replaceErr = ConnError("SessionWrite", "Cannot Replace File " + info->Host);
      } else {
        SyncDirectoryOf(info->Host);
      }
    }
  }
  tempfile_.reset();
  if (Connect()) return ConnError("SessionWrite", "Reopen Read File");
  return replaceErr;
}

QueryPtr Connection::NewQuery() {
  auto q = std::make_shared<Query>();
  q->SetConnection(std::static_pointer_cast<IConnection>(shared_from_this()));
  q->SetThis(q);
  return q;
}

std::pair<ConnectionPtr, toolkit::Error> NewConnection(ConnectionInfoPtr info) {
  if (!info) info = std::make_shared<ConnectionInfo>();
  if (info->Settings.IsNil()) info->Settings = toolkit::M();
  auto c = std::make_shared<Connection>();
  c->SetInfo(info);
  c->SetFb(dalven::NewFilterBuilder(std::make_shared<FilterBuilder>()));
  return {c, {}};
}

void Register() { dalven::RegisterConnector(kConnectorName, &NewConnection); }

namespace {
const bool kRegistered = (Register(), true);
}  // namespace

}  // namespace dalven::dbc::csv
