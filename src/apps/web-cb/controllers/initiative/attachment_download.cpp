// The download of an initiative's stored attachment: /web-cb/initiative/downloadattachment?InitiativeID=…&File=…,
// served from the initiative's attachment folder to a user who may read the register when one of the
// initiative's records lists the file; 404 to anyone else.
#include "apps/shared/attachment_download.h"
#include "apps/shared/attachment_names.h"
#include "apps/shared/avoid_panic.h"
#include "apps/shared/store_reads.h"
#include "apps/web-cb/controllers/initiative/initiative_controller.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "wefta/web_context.h"

namespace webcb::controllers {

toolkit::Value InitiativeController::DownloadAttachment(wefta::WebContext& k) {
  return appshared::AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    const std::string initiativeID = k.Query("InitiativeID"), file = k.Query("File");
    bool readable = SeesInitiatives(k) && !initiativeID.empty() &&
                    appshared::initiative::IsPlainFolderName(initiativeID) && Base->Ctx && Base->Ctx->Connection;
    if (readable) {
      auto [rows, err] = appshared::FetchAll(
          Base->Ctx->Connection->NewQuery()->From("Initiative")->Where(dalven::Eq("InitiativeID", initiativeID)));
      readable = !err && appshared::initiative::ListsAttachment(appshared::initiative::AttachmentNamesOf(rows), file);
    }
    return appshared::initiative::AttachmentDownload(
        k, appshared::initiative::JoinFolder(Base->UploadPath, initiativeID), file, readable);
  });
}

}  // namespace webcb::controllers
