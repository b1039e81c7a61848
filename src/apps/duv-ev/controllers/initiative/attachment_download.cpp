// The download of an initiative's stored attachment: /duv-ev/initiative/downloadattachment?key=…&InitiativeID=…
// &File=…, served from the initiative's attachment folder to a user who sees the application's
// initiatives when one of the initiative's records lists the file; 404 to anyone else.
#include "apps/duv-ev/controllers/base/avoid_panic.h"
#include "apps/duv-ev/controllers/base/store_reads.h"
#include "apps/duv-ev/controllers/initiative/attachment_folder.h"
#include "apps/duv-ev/controllers/initiative/initiative_controller.h"
#include "apps/shared/attachment_download.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "wefta/web_context.h"

namespace duvev::controllers {

toolkit::Value InitiativeController::DownloadAttachment(wefta::WebContext& k) {
  return AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    const std::string initiativeID = k.Query("InitiativeID"), file = k.Query("File");
    const std::string key = Base->PageKey(k).value_or("");
    const std::string appID = Base->Open(key).first;
    bool readable = SeesInitiatives(k) && appID.size() == 24 && !initiativeID.empty() &&
                    initiative::IsPlainFolderName(initiativeID);
    if (readable) {
      auto [conn, cerr] = Base->PrepareConnection();
      readable = !cerr;
      if (readable) {
        ConnectionCloser closer(conn);
        auto q = conn->NewQuery()->From(Base->AppTableName(key, "Initiative"));
        q->Where(dalven::Eq("InitiativeID", initiativeID));
        auto [rows, err] = FetchAll(q);
        readable = !err && appshared::initiative::ListsAttachment(appshared::initiative::AttachmentNamesOf(rows), file);
      }
    }
    return appshared::initiative::AttachmentDownload(
        k, initiative::AttachmentFolder(Base->UploadPath, appID, initiativeID), file, readable);
  });
}

}  // namespace duvev::controllers
