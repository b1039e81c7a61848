// Reading every record a find through a data context gives, as the keyword searches do.
// Stateless; safe from any thread that may use the context.
#pragma once

#include <memory>
#include <vector>

#include "dalven/cursor.h"
#include "orm/data_context.h"
#include "toolkit/error.h"
#include "toolkit/m.h"

namespace appshared {

// Every record the find of the model with the settings ("select", "where", ...) gives, decoded into
// *rows; the cursor is closed whatever happens. "No connection" without a context.
template <class Row, class Model>
toolkit::Error FindAllRows(const std::shared_ptr<orm::DataContext>& ctx, const Model& model, const toolkit::M& settings,
                           std::vector<Row>* rows) {
  if (!ctx) return toolkit::Error("No connection");
  auto [cur, err] = ctx->Find(model, settings);
  if (err) return err;
  if (!cur) return toolkit::Error("No cursor");
  toolkit::Error ferr = cur->Fetch(rows, 0, false);
  cur->Close();
  return ferr;
}

}  // namespace appshared
