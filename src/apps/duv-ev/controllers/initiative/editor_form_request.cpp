/*
 * Wraps a request as an EditorForm: a lookup by key plus a count of the values and files carried,
 * the bound for posted totals.
 */
#include "apps/duv-ev/controllers/initiative/editor_form_request.h"

#include "wefta/web_context.h"

namespace duvev::controllers::initiative {

EditorForm FormOfRequest(wefta::WebContext& k) {
  EditorForm form;
  // Captures `k` by reference, so the form must not outlive the request's context.
  form.Value = [&k](const std::string& key) { return k.Form(key); };
  wefta::MultipartResult mp = k.GetPayloadMultipart();
  if (!mp.Err) {
    for (const auto& [key, values] : mp.Values) form.Carried += values.size();
    for (const auto& [key, files] : mp.Files) form.Carried += files.size();
  } else {
    form.Carried = k.QueryKeys().size();
    wefta::Values body;
    if (k.Request) wefta::ParseQuery(k.Request->Body, &body);  // malformed pairs are left out
    form.Carried += body.size();
  }
  return form;
}

}  // namespace duvev::controllers::initiative
